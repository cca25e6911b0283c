/*
 * Parses the daemon's command line into a DaemonOptions and tells the caller whether to run or to
 * exit, and with which result. Values are stored as getopt_long meets them, so a repeated option
 * keeps its last value and an option not given leaves the field as the caller set it. The checks
 * for stray arguments and empty paths wait until the options have been read. After an exit result
 * the options may be only partly filled.
 */
#include "daemon_options.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <getopt.h>

namespace morvane::daemon {
namespace {

constexpr const char* kUsage = R"(usage: morvaned [options]
Owns the board's serial line and shares it: programs that use libMorvane reach the board
through the daemon's socket, one call at a time in arrival order, and every program
receives the board's events. Runs in the foreground and logs to standard error; stops on
SIGTERM or SIGINT.

  --port DEVICE               the board's serial port (default: MORVANE_PORT, else
                              /dev/ttyS5, then /dev/morvane-mcu)
  --socket PATH               the socket for programs (default /run/morvane/morvane.sock),
                              mode 0660
  --group NAME                the socket's group (default: the port's own group)
  --read-only-socket PATH     also a socket for monitoring: queries only, every request
                              that would change the board is refused (RC_READ_ONLY)
  --read-only-group NAME      the read-only socket's group, mode 0660 (default: mode 0666)
  --max-clients N             programs connected at once on each socket (default 64,
                              1 to 4096); on the read-only socket one user may hold a
                              quarter of them
  -h, --help                  this text
  --version                   the version
)";

// These are the values getopt_long returns for the long options. Starting at 1 gives 1 to 7, clear
// of 'h', of the '?' for an error and of the -1 that ends the loop.
enum Option { kPort = 1, kSocket, kGroup, kReadOnlySocket, kReadOnlyGroup, kMaxClients, kVersion };

bool ParseCount(const char* text, std::size_t& count) {
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, count);
    // The whole text must be a number: "12x" stops before the end, while "-1" and a number too
    // large for size_t give an error. "0" parses and is stored before the range test refuses it,
    // so `count` is usable only after true.
    return error == std::errc() && stop == end && count >= 1 && count <= kMostMaxClients;
}

}  // namespace

Parsed ParseOptions(int argc, char** argv, DaemonOptions& options) {
    static const option kLong[] = {
        {"port", required_argument, nullptr, kPort},
        {"socket", required_argument, nullptr, kSocket},
        {"group", required_argument, nullptr, kGroup},
        {"read-only-socket", required_argument, nullptr, kReadOnlySocket},
        {"read-only-group", required_argument, nullptr, kReadOnlyGroup},
        {"max-clients", required_argument, nullptr, kMaxClients},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    // getopt keeps its position in a global; the reset makes a further call start at the first
    // argument again.
    optind = 1;
    for (int c; (c = getopt_long(argc, argv, "h", kLong, nullptr)) != -1;) {
        switch (c) {
        case kPort:
            options.port = optarg;
            break;
        case kSocket:
            options.socket = optarg;
            break;
        case kGroup:
            options.group = optarg;
            break;
        case kReadOnlySocket:
            options.read_only_socket = optarg;
            break;
        case kReadOnlyGroup:
            options.read_only_group = optarg;
            break;
        case kMaxClients:
            if (!ParseCount(optarg, options.max_clients)) {
                std::fprintf(stderr, "morvaned: --max-clients takes a number from 1 to %zu, not '%s'\n%s",
                             kMostMaxClients, optarg, kUsage);
                return Parsed::kExitUsage;
            }
            break;
        // Help and version end the parsing at once, so options after them are not examined.
        case 'h':
            std::fputs(kUsage, stdout);
            return Parsed::kExitSuccess;
        case kVersion:
            std::printf("morvaned %s\n", MORVANE_VERSION);
            return Parsed::kExitSuccess;
        // getopt_long has already printed what was wrong with the option, so only the usage
        // follows.
        default:
            std::fputs(kUsage, stderr);
            return Parsed::kExitUsage;
        }
    }
    // getopt_long stops at `optind` with the arguments that are not options from there on; the
    // daemon takes none.
    if (optind < argc) {
        std::fprintf(stderr, "morvaned: unexpected argument '%s'\n%s", argv[optind], kUsage);
        return Parsed::kExitUsage;
    }
    // An empty value, as in `--port=`, is refused, whereas a port not given at all passes, since
    // the default search applies to it.
    if (options.socket.empty() || (options.port && options.port->empty())) {
        std::fprintf(stderr, "morvaned: an empty path\n%s", kUsage);
        return Parsed::kExitUsage;
    }
    return Parsed::kRun;
}

}  // namespace morvane::daemon
