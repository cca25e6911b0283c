// The utility's command line, read before anything else starts: --help, --version and
// --port DEVICE.
#pragma once

#include "system_suspend.h"

#include <optional>
#include <string>

namespace morvane::utility {

struct UtilityOptions {
    bool help = false;
    bool version = false;
    std::optional<std::string> port;
    std::optional<std::string> tour;  // show every page in turn, save pictures here, then exit
    bool startup_report = false;      // print when the window showed and Config 1 loaded, then exit
    std::optional<StandInOutcome> suspend_stand_in;  // the sleep key only reports a suspend
    std::string error;  // a usage error, empty when the line was understood
};

UtilityOptions ParseUtilityOptions(int argc, const char* const* argv);
std::string UtilityUsage(const char* program);

// Why no window can be opened here, or empty when one can: without an explicit
// QT_QPA_PLATFORM, a desktop needs DISPLAY or WAYLAND_DISPLAY.
std::string MissingDisplay();

}  // namespace morvane::utility
