// Morvane_Utility: the technician's desktop tool for the Morvane board.
#include "application.h"
#include "logind_suspend.h"
#include "system_suspend.h"
#include "utility_options.h"

#include <QStringList>
#include <cstdio>

// Exits with 2 on a bad command line, even if help was also asked for, and with 1 when no display
// is found.
int main(int argc, char** argv) {
    using namespace morvane::utility;
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const UtilityOptions options = ParseUtilityOptions(arguments);
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "Morvane_Utility: %s\n%s", qPrintable(options.error),
                     qPrintable(UtilityUsage(arguments[0])));
        return 2;
    }
    if (options.help) {
        std::fputs(qPrintable(UtilityUsage(arguments[0])), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("Morvane_Utility " MORVANE_VERSION);
        return 0;
    }
    // Checked before the application object exists, because Qt aborts the process when it cannot
    // reach a display. Help and version are answered earlier and so work without one.
    if (const QString missing = MissingDisplay(); !missing.isEmpty()) {
        std::fprintf(stderr, "Morvane_Utility: %s\n", qPrintable(missing));
        return 1;
    }
    // The sleep key suspends through the login manager.
    LogindSuspend logind;
    // Only a pointer is handed over; logind is declared before app and so outlives it.
    InstallSystemSuspend(&logind);

    UtilityApplication app(argc, argv);
    return app.Run(options.port);
}
