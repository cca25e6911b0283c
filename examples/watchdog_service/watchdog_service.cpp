// watchdog_service: a small service an integrator can start with the computer and build
// on. It connects to the board, prints the versions, prints the board's events as they
// arrive, and keeps the board's hardware watchdog fed while it runs, so that the board
// resets the computer if the service (or the computer) hangs. SIGTERM or Ctrl-C stops it
// cleanly: the watchdog is disabled first, so that a deliberate stop causes no reset.
//
//   watchdog_service [--port DEVICE] [--timeout SECONDS]
//
// Build it against the installed kit (the package libmorvane-dev) with CMake, whose
// CMakeLists.txt beside it finds the package Morvane (target Morvane::Morvane), or with
// pkg-config:
//   $ cmake -S . -B build && cmake --build build
//   $ c++ -std=c++20 -Wall -Wextra watchdog_service.cpp $(pkg-config --cflags --libs morvane) -o watchdog_service
#include <Morvane.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

namespace {

std::mutex output_mutex;

// Callbacks run on threads of their own: each prints one whole line.
void Say(const std::string& line) {
    std::lock_guard lock(output_mutex);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Hex(uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

void OnSleepKey() { Say("event: sleep key"); }
void OnSystemAlarm(uint8_t flags) { Say("event: system alarm " + Hex(flags)); }
void OnBatteryEvent(uint8_t value) { Say("event: battery module " + Hex(value)); }

bool Succeeded(const char* what, int32_t result) {
    if (result != RC_SUCCESS) Say(std::string(what) + " failed: " + GetResultText(result));
    return result == RC_SUCCESS;
}

struct Options {
    const char* port = nullptr;  // null: MORVANE_PORT, else the library's default ports
    int timeout_seconds = 60;    // the board's watchdog time-out, 3 to 255
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        if (name == "--port") {
            options.port = argv[i + 1];
        } else if (name == "--timeout") {
            options.timeout_seconds = std::atoi(argv[i + 1]);
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && options.timeout_seconds >= 3 && options.timeout_seconds <= 255;
}

void PrintVersions() {
    int32_t major = 0;
    int32_t minor = 0;
    Get_DLL_Version(&major, &minor);
    char bios[64] = {};
    int32_t mcu = 0;
    int32_t pcb = 0;
    const bool have_mcu = Succeeded("GetMCUVersion", GetMCUVersion(&mcu));
    const bool have_pcb = Succeeded("GetHWVersion", GetHWVersion(&pcb));
    Say("library " + std::to_string(major) + "." + std::to_string(minor) + ", BIOS " +
        (Get_BIOS_Version(bios, sizeof bios) ? bios : "unknown") + ", MCU firmware " +
        (have_mcu ? std::to_string(mcu) : "?") + ", PCB " +
        (have_pcb ? std::string(1, static_cast<char>('A' + pcb)) : "?"));
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: watchdog_service [--port DEVICE] [--timeout SECONDS (3 to 255)]\n");
        return 2;
    }

    // Stop signals are taken by the waiting loop below, not by a handler: block them
    // before the library starts its threads, which inherit the mask.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    if (!Succeeded("Connect", options.port ? ConnectPort(options.port) : Connect())) return 1;
    PrintVersions();
    RegisterKeyCallBackFunction(OnSleepKey);
    RegisterSystemAlarmCallBackFunction(OnSystemAlarm);
    ExBat_RegisterBatteryCallBackFunction(OnBatteryEvent);

    // The time-out first, then enable: each SetWatchdogTimer restarts the board's count-down.
    if (!Succeeded("SetWatchdogTimer", SetWatchdogTimer(options.timeout_seconds)) ||
        !Succeeded("SetWatchdogControl", SetWatchdogControl(1))) {
        Disconnect();
        return 1;
    }
    const int feed_seconds = options.timeout_seconds / 3;
    Say("watchdog enabled: " + std::to_string(options.timeout_seconds) + " s, fed every " +
        std::to_string(feed_seconds) + " s");

    // Feed three times per time-out, so that one late or failed feed causes no reset.
    const timespec feed_period{feed_seconds, 0};
    for (;;) {
        const int signal = sigtimedwait(&stop_signals, nullptr, &feed_period);
        if (signal == SIGTERM || signal == SIGINT) break;
        if (signal < 0 && errno == EAGAIN) Succeeded("SetWatchdogTimer", SetWatchdogTimer(options.timeout_seconds));
    }

    Succeeded("SetWatchdogControl", SetWatchdogControl(0));
    RegisterKeyCallBackFunction(nullptr);
    RegisterSystemAlarmCallBackFunction(nullptr);
    ExBat_RegisterBatteryCallBackFunction(nullptr);
    Disconnect();
    Say("stopped, watchdog disabled");
    return 0;
}
