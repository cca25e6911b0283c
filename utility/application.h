// The application object: the program's identity, the dialog font and style, and the
// start-up sequence that runs the main window until it is closed.
#pragma once

#include "utility_options.h"

#include <QApplication>

namespace morvane::utility {

class CMorvane_UtilityApp : public QApplication {
    Q_OBJECT
public:
    CMorvane_UtilityApp(int& argc, char** argv);
    // Runs the main window modally; the program ends when it closes.
    int InitInstance(const UtilityOptions& options = {});
};

}  // namespace morvane::utility
