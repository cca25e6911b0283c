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

  --link PATH             also keep a symbolic link at PATH naming the port
  --pace-baud BAUD        send no faster than a line of BAUD bit/s (115200: 86.8 us a byte)
  --processing-delay MS   wait MS milliseconds (fractions allowed) before each answer
  --trace                 print every frame received and sent
  --no-console            ignore standard input
  --seed N                seed of the G-sensor's jitter
  -h, --help              this text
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

// Returns false after printing what is wrong (or the help text, with `help` set).
bool ParseArguments(int argc, char** argv, Arguments& args, bool& help) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&](std::string_view& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string_view text;
        if (arg == "-h" || arg == "--help") {
            help = true;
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

// Feeds complete lines from standard input to the console. False when the user quit.
bool ReadCommands(CommandConsole& console, std::string& pending, bool& input_open) {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return true;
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
    bool help = false;
    if (!ParseArguments(argc, argv, args, help)) {
        if (help) std::fputs(kUsage, stdout);
        return help ? 0 : 2;
    }

    // Signals arrive through a descriptor, and no other thread takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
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
        if (args.console && isatty(STDIN_FILENO)) Print(stdout, "type help for the commands");

        std::string pending;
        bool input_open = args.console;
        for (;;) {
            pollfd fds[2] = {{signal_fd, POLLIN, 0}, {input_open ? STDIN_FILENO : -1, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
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
