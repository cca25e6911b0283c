// For the start-up benchmark: prints the wall-clock moments (Unix time in seconds, to
// the microsecond) at which the window was first shown, the first page's (Config 1's)
// first and last load steps started and its load finished, then closes the window.
#pragma once

#include <QObject>

namespace morvane::utility {

class MainWindow;

class StartupReport : public QObject {
    Q_OBJECT
public:
    explicit StartupReport(MainWindow& window);
};

}  // namespace morvane::utility
