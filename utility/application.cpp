#include "application.h"

#include "dialog_units.h"
#include "main_window.h"
#include "message_boxes.h"
#include "page_tour.h"
#include "startup_report.h"
#include "ui_thread.h"

#include <QIcon>
#include <QStyleFactory>

// The icon lives in a static library's resources, which are registered by hand.
static void RegisterResources() { Q_INIT_RESOURCE(morvane_utility); }

namespace morvane::utility {

CMorvane_UtilityApp::CMorvane_UtilityApp(int& argc, char** argv) : QApplication(argc, argv) {
    RegisterResources();
    setApplicationName(kApplicationTitle);
    setApplicationVersion(QStringLiteral(MORVANE_VERSION));
    setDesktopFileName(QStringLiteral("morvane-utility"));
    setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    setFont(DialogFont());
    setWindowIcon(QIcon(QStringLiteral(":/morvane-utility.svg")));
}

int CMorvane_UtilityApp::InitInstance(const UtilityOptions& options) {
    {
        CMorvane_UtilityDlg window(nullptr, QString::fromStdString(options.port.value_or(std::string())));
        if (options.tour) new PageTour(window, QDir(QString::fromStdString(*options.tour)));
        if (options.startup_report) new StartupReport(window);
        window.exec();
    }
    // Event handlers still waiting for this thread are let go.
    CloseUiThread();
    return 0;
}

}  // namespace morvane::utility
