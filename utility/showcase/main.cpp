// utility_showcase: the utility's window with the switches that the demo, the README's
// pictures, the start-up benchmark and the tests need; never installed. Its sleep key
// only says what it would do.
#include "application.h"
#include "page_tour.h"
#include "showcase_options.h"
#include "startup_report.h"
#include "system_suspend.h"

#include <QDir>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv) {
    using namespace morvane::utility;
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const ShowcaseOptions options = ParseShowcaseOptions(arguments);
    if (!options.utility.error.isEmpty()) {
        std::fprintf(stderr, "utility_showcase: %s\n%s", qPrintable(options.utility.error),
                     qPrintable(ShowcaseUsage(arguments[0])));
        return 2;
    }
    if (options.utility.help) {
        std::fputs(qPrintable(ShowcaseUsage(arguments[0])), stdout);
        return 0;
    }
    if (options.utility.version) {
        std::puts("utility_showcase " MORVANE_VERSION);
        return 0;
    }
    if (const QString missing = MissingDisplay(); !missing.isEmpty()) {
        std::fprintf(stderr, "utility_showcase: %s\n", qPrintable(missing));
        return 1;
    }
    SuspendStandIn stand_in(options.suspend_outcome);
    InstallSystemSuspend(&stand_in);

    UtilityApplication app(argc, argv);
    return app.Run(options.utility.port, [&options](MainWindow& window) {
        if (!options.tour.isEmpty()) new PageTour(window, QDir(options.tour));
        if (options.startup_report) new StartupReport(window);
    });
}
