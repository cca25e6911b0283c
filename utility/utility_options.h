// The utility's command line, read before anything else starts: --port DEVICE, --tour
// DIR, --startup-report, --suspend-stand-in, --help and --version (Qt's own -platform,
// -style and -display pass through to Qt).
#pragma once

#include "system_suspend.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace morvane::utility {

struct UtilityOptions {
    bool help = false;
    bool version = false;
    QString port;                                    // empty: the library's choice
    QString tour;                                    // show every page in turn, save pictures here, then exit
    bool startup_report = false;                     // print when the window showed and Config 1 loaded, then exit
    std::optional<StandInOutcome> suspend_stand_in;  // the sleep key only reports a suspend
    QString error;                                   // a usage error, empty when the line was understood
};

// `arguments` as main() has them, the program first. MORVANE_SUSPEND_STAND_IN chooses the
// stand-in when the line does not.
UtilityOptions ParseUtilityOptions(const QStringList& arguments);
QString UtilityUsage(const QString& program);

// Why no window can be opened here, or empty when one can: without an explicit
// QT_QPA_PLATFORM, a desktop needs DISPLAY or WAYLAND_DISPLAY.
QString MissingDisplay();

}  // namespace morvane::utility
