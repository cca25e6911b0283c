// morvane-sim: the simulated board on a pseudo-terminal (or a real serial device),
// driven by commands on standard input until it is interrupted.
#include "board_simulator.h"
#include "command_console.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

using morvane::sim::BoardSimulator;
using morvane::sim::CommandConsole;
using morvane::sim::SimulatorOptions;

constexpr const char* kUsage = R"(usage: morvane-sim [options] [DEVICE]
Simulates the board (MCU, PoE controller, battery module) on a new pseudo-terminal and
prints its path as MORVANE_PORT=...; with DEVICE, serves that serial device instead.
Reads commands from standard input (type help); stops on quit, Ctrl-C or SIGTERM.
Started in the background of a shell, it leaves the terminal to the shell until it is
brought to the foreground; a pipe or FIFO on standard input stays its console.

  --link PATH             also keep a symbolic link at PATH naming the port
  --pace-baud BAUD        send no faster than a line of BAUD bit/s (115200: 86.8 us a byte)
  --processing-delay MS   wait MS milliseconds (fractions allowed) before each answer
  --trace                 print every frame received and sent
  --no-console            ignore standard input
  --seed N                seed of the G-sensor's jitter
  --time-scale N          run the board's timers N times as fast (1 to 1000): delays,
                          watchdog, battery, clock
  -h, --help              this text
  --version               the simulator's version
)";

std::mutex output_mutex;

void Print(FILE* stream, const std::string& text) {
    if (text.empty()) return;
    std::lock_guard lock(output_mutex);
    std::fputs(text.c_str(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

template <class T>
bool ParseNumber(std::string_view text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

struct Arguments {
    SimulatorOptions options;
    bool console = true;
    bool trace = false;
};

// What to print instead of running: the help text or the version.
enum class Answer { kNone, kHelp, kVersion };

// Returns false after printing what is wrong, or when `answer` is to be printed.
bool ParseArguments(int argc, char** argv, Arguments& args, Answer& answer) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&](std::string_view& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string_view text;
        if (arg == "-h" || arg == "--help") {
            answer = Answer::kHelp;
            return false;
        } else if (arg == "--version") {
            answer = Answer::kVersion;
            return false;
        } else if (arg == "--link" && value(text)) {
            args.options.link_path = text;
        } else if (arg == "--pace-baud" && value(text) && ParseNumber(text, args.options.pace_baud) &&
                   args.options.pace_baud > 0) {
        } else if (arg == "--processing-delay" && value(text)) {
            double ms = 0;
            if (!ParseNumber(text, ms) || ms < 0 || ms > 60000) {
                Print(stderr, "morvane-sim: bad processing delay: " + std::string(text));
                return false;
            }
            args.options.processing_delay = std::chrono::microseconds(static_cast<long>(ms * 1000));
        } else if (arg == "--seed" && value(text) && ParseNumber(text, args.options.seed)) {
        } else if (arg == "--time-scale" && value(text)) {
            if (!ParseNumber(text, args.options.time_scale) || !(args.options.time_scale >= 1) ||
                args.options.time_scale > 1000) {
                Print(stderr, "morvane-sim: bad time scale: " + std::string(text) + " (1 to 1000)");
                return false;
            }
        } else if (arg == "--trace") {
            args.trace = true;
        } else if (arg == "--no-console") {
            args.console = false;
        } else if (!arg.starts_with("-") && args.options.device.empty()) {
            args.options.device = arg;
        } else {
            Print(stderr, "morvane-sim: bad argument: " + std::string(arg) + " (see --help)");
            return false;
        }
    }
    return true;
}

// Whether standard input may be read now. A pipe or a FIFO always; a terminal only while
// this process is in its foreground: a job in the background of an interactive shell
// would otherwise take the shell's input, or be stopped for trying (SIGTTIN).
bool ConsoleMayRead() {
    if (!isatty(STDIN_FILENO)) return true;
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground < 0 || foreground == getpgrp();
}

// How often a simulator in the background looks whether it was brought to the foreground.
constexpr int kForegroundCheckMs = 250;

// Feeds complete lines from standard input to the console. False when the user quit.
bool ReadCommands(CommandConsole& console, std::string& pending, bool& input_open) {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // EIO: a read from the terminal just after the process went to the background.
    if (n < 0 && (errno == EINTR || errno == EIO || errno == EAGAIN)) return true;
    if (n <= 0) {
        input_open = false;
        // At the end of a terminal's input the user is done; a script's input may end
        // long before the board's work does, so the simulator keeps serving.
        return !isatty(STDIN_FILENO);
    }
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        const auto result = console.Execute(line);
        Print(result.ok ? stdout : stderr, result.ok ? result.text : "error: " + result.text);
        if (result.quit) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    Answer answer = Answer::kNone;
    if (!ParseArguments(argc, argv, args, answer)) {
        if (answer == Answer::kHelp) std::fputs(kUsage, stdout);
        if (answer == Answer::kVersion) std::fputs("morvane-sim " MORVANE_VERSION "\n", stdout);
        return answer == Answer::kNone ? 2 : 0;
    }

    // Signals arrive through a descriptor, and no other thread takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // In the background of a shell, touching the terminal never stops the simulator.
    std::signal(SIGTTIN, SIG_IGN);
    std::signal(SIGTTOU, SIG_IGN);
    const int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);
    if (signal_fd < 0) {
        Print(stderr, std::string("morvane-sim: signalfd: ") + std::strerror(errno));
        return 1;
    }

    try {
        BoardSimulator board(args.options);
        board.SetNoticeSink([](const std::string& notice) { Print(stdout, notice); });
        board.SetTrace(args.trace);
        CommandConsole console(board);
        Print(stdout, "MORVANE_PORT=" + board.port());
        if (args.console && isatty(STDIN_FILENO) && ConsoleMayRead()) Print(stdout, "type help for the commands");

        std::string pending;
        bool input_open = args.console;
        for (;;) {
            const bool reading = input_open && ConsoleMayRead();
            pollfd fds[2] = {{signal_fd, POLLIN, 0}, {reading ? STDIN_FILENO : -1, POLLIN, 0}};
            const int wait_ms = input_open && !reading ? kForegroundCheckMs : -1;
            if (::poll(fds, 2, wait_ms) < 0 && errno != EINTR) break;
            if (fds[0].revents != 0) break;
            if (fds[1].revents != 0 && !ReadCommands(console, pending, input_open)) break;
        }
    } catch (const std::exception& e) {
        Print(stderr, std::string("morvane-sim: ") + e.what());
        ::close(signal_fd);
        return 1;
    }
    ::close(signal_fd);
    return 0;
}
