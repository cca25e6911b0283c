/*
 * Gives the program its identity, style, font and icon on construction, then shows the main window
 * and runs the event loop until it ends. The window lives in an inner scope, so it is destroyed
 * before Run returns.
 */
#include "application.h"

#include "dialog_units.h"
#include "main_window.h"
#include "message_boxes.h"
#include "orderly_exit.h"

#include <QIcon>
#include <QStyleFactory>

// The icon lives in a static library's resources, which are registered by hand.
static void RegisterResources() { Q_INIT_RESOURCE(morvane_utility); }

namespace morvane::utility {

UtilityApplication::UtilityApplication(int& argc, char** argv) : QApplication(argc, argv) {
    RegisterResources();
    ReleaseAtExit();
    setApplicationName(kApplicationTitle);
    setApplicationVersion(QStringLiteral(MORVANE_VERSION));
    setDesktopFileName(QStringLiteral("morvane-utility"));
    setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    setFont(DialogFont());
    setWindowIcon(QIcon(QStringLiteral(":/morvane-utility.svg")));
}

int UtilityApplication::Run(const QString& port, const std::function<void(MainWindow&)>& attach) {
    const QuitOnSignals quit_on_signals;
    {
        MainWindow window(events_, port);
        if (attach) attach(window);
        connect(&window, &QDialog::finished, this, [] { QCoreApplication::exit(0); });
        window.show();
        exec();
        // The loop no longer serves queued hand-overs, so waiting event threads are released here,
        // before the window's destructor closes the board thread.
        EventRouter::Close();
    }
    return 0;
}

}  // namespace morvane::utility
