// The showcase's command line: the utility's own options, and --tour DIR,
// --startup-report and --suspend-stand-in=succeed|fail (else MORVANE_SUSPEND_STAND_IN,
// else succeed: the showcase's sleep key never suspends the computer).
#pragma once

#include "system_suspend.h"
#include "utility_options.h"

#include <QString>
#include <QStringList>

namespace morvane::utility {

struct ShowcaseOptions {
    UtilityOptions utility;       // its error is the whole line's
    QString tour;                 // show every page in turn, save pictures here, then exit
    bool startup_report = false;  // print when the window showed and Config 1 loaded, then exit
    StandInOutcome suspend_outcome = StandInOutcome::kSucceed;
};

// `arguments` as main() has them, the program first.
ShowcaseOptions ParseShowcaseOptions(const QStringList& arguments);
QString ShowcaseUsage(const QString& program);

}  // namespace morvane::utility
