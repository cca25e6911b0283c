#include "utility_options.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace morvane::utility {
namespace {

constexpr const char* kStandInVariable = "MORVANE_SUSPEND_STAND_IN";

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

UtilityOptions ParseUtilityOptions(int argc, const char* const* argv) {
    UtilityOptions options;
    // The environment's choice of the suspend stand-in; the command line overrides it.
    if (Set(kStandInVariable)) {
        options.suspend_stand_in = ParseStandInOutcome(std::getenv(kStandInVariable));
        if (!options.suspend_stand_in) {
            options.error = std::string(kStandInVariable) + " must be succeed or fail";
            return options;
        }
    }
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
        } else if (arg == "--tour") {
            if (i + 1 == argc || std::strlen(argv[i + 1]) == 0) {
                options.error = "--tour needs a directory for the pictures";
                return options;
            }
            options.tour = argv[++i];
        } else if (arg == "--startup-report") {
            options.startup_report = true;
        } else if (arg == "--suspend-stand-in" || arg.starts_with("--suspend-stand-in=")) {
            const std::size_t equals = arg.find('=');
            const std::string_view value = equals != std::string_view::npos ? arg.substr(equals + 1)
                                           : i + 1 < argc                   ? std::string_view(argv[++i])
                                                                            : std::string_view();
            options.suspend_stand_in = ParseStandInOutcome(value);
            if (!options.suspend_stand_in) {
                options.error = "--suspend-stand-in needs succeed or fail, e.g. --suspend-stand-in=fail";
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
           "  --tour DIR     show each page in turn after its load, save a picture of each\n"
           "                 in DIR, print the file names, then exit\n"
           "  --startup-report  print when the window was shown and Config 1 had loaded\n"
           "                 (Unix time), then exit\n"
           "  --suspend-stand-in=succeed|fail\n"
           "                 the sleep key does not suspend the computer: a stand-in says\n"
           "                 on standard error what it would do and reports this outcome\n"
           "  -h, --help     show this help and exit\n"
           "  -v, --version  show the version and exit\n"
           "\n"
           "Environment: MORVANE_PORT (the port), MORVANE_TRACE (frames on standard error),\n"
           "MORVANE_SUSPEND_STAND_IN (as --suspend-stand-in), QT_QPA_PLATFORM (Qt's display\n"
           "platform).\n";
}

std::string MissingDisplay() {
    if (Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return {};
    return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set. Run it on a desktop, "
           "with ssh -X, or under xvfb-run.";
}

}  // namespace morvane::utility
