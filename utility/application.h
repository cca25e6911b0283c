// The application object: the program's identity, the dialog font and style, the event
// router that brings the board's events to the pages, and the run of the main window
// until it is closed or the program is told to quit.
#pragma once

#include "event_router.h"

#include <QApplication>
#include <QString>
#include <functional>

namespace morvane::utility {

class MainWindow;

class UtilityApplication : public QApplication {
    Q_OBJECT
public:
    UtilityApplication(int& argc, char** argv);

    EventRouter& Events() { return events_; }

    // Shows the main window on `port` (empty: the library's choice) and serves it until
    // it closes, or until SIGTERM, SIGINT or the desktop ends the program; then lets go of
    // event threads still waiting for it and closes the window, which disconnects.
    // `attach` is given the window before it shows (the showcase's tour and report).
    int Run(const QString& port = {}, const std::function<void(MainWindow&)>& attach = {});

private:
    EventRouter events_;
};

}  // namespace morvane::utility
