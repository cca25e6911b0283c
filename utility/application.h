// The application object: the program's identity, the dialog font and style, the event
// router that brings the board's events to the pages, and the run of the main window
// until it is closed or the program is told to quit.
#pragma once

#include "event_router.h"
#include "utility_options.h"

#include <QApplication>

namespace morvane::utility {

class UtilityApplication : public QApplication {
    Q_OBJECT
public:
    UtilityApplication(int& argc, char** argv);

    EventRouter& Events() { return events_; }

    // Shows the main window and serves it until it closes, or until SIGTERM, SIGINT or
    // the desktop ends the program; then lets go of event threads still waiting for it
    // and closes the window, which disconnects.
    int Run(const UtilityOptions& options = {});

private:
    EventRouter events_;
};

}  // namespace morvane::utility
