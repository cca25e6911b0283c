#include "utility_options.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace morvane::utility {
namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

UtilityOptions ParseUtilityOptions(int argc, const char* const* argv) {
    UtilityOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version" || arg == "-v") {
            options.version = true;
        } else if (arg == "--port") {
            if (i + 1 == argc || std::strlen(argv[i + 1]) == 0) {
                options.error = "--port needs a device, e.g. --port /dev/ttyS5";
                return options;
            }
            options.port = argv[++i];
        } else if (arg.starts_with("--port=")) {
            options.port = std::string(arg.substr(7));
            if (options.port->empty()) {
                options.error = "--port needs a device, e.g. --port=/dev/ttyS5";
                return options;
            }
        } else if (arg.starts_with("-platform") || arg.starts_with("-style") || arg.starts_with("-display")) {
            // Qt's own options, passed on to it.
            if (arg.find('=') == std::string_view::npos && i + 1 < argc) ++i;
        } else {
            options.error = "unknown option '" + std::string(arg) + "'";
            return options;
        }
    }
    return options;
}

std::string UtilityUsage(const char* program) {
    return std::string("Usage: ") + program + " [--port DEVICE]\n"
           "The technician's tool for the Morvane board: shows and changes its settings.\n"
           "\n"
           "Options:\n"
           "  --port DEVICE  the board's serial port (else MORVANE_PORT, else /dev/ttyS5,\n"
           "                 then /dev/morvane-mcu)\n"
           "  -h, --help     show this help and exit\n"
           "  -v, --version  show the version and exit\n"
           "\n"
           "Environment: MORVANE_PORT (the port), MORVANE_TRACE (frames on standard error),\n"
           "QT_QPA_PLATFORM (Qt's display platform).\n";
}

std::string MissingDisplay() {
    if (Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return {};
    return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set. Run it on a desktop, "
           "with ssh -X, or under xvfb-run.";
}

}  // namespace morvane::utility
