// For the start-up benchmark: prints the wall-clock moments (Unix time in seconds, to
// the microsecond) at which the window was first shown, Config 1's first and last load
// steps started and its load finished, then closes the window.
#pragma once

#include <QObject>

namespace morvane::utility {

class CMorvane_UtilityDlg;

class StartupReport : public QObject {
    Q_OBJECT
public:
    explicit StartupReport(CMorvane_UtilityDlg& window);
};

}  // namespace morvane::utility
