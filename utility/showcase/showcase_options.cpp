/*
 * Turns the environment and the command line into one set of showcase options. The environment's
 * suspend outcome is applied first, then the shared utility parser runs with three extra options
 * added, and their values are read only if it reports no error. The first error met stays in the
 * utility part, where the caller looks for it.
 */
#include "showcase_options.h"

namespace morvane::utility {
namespace {

constexpr char kStandInVariable[] = "MORVANE_SUSPEND_STAND_IN";

// The utility's line with the showcase's options.
struct ShowcaseLine {
    // Keeps the option objects together with the parser they are registered with, since the same
    // objects are used afterwards to ask what was set. Parsing and the usage text both build this
    // struct, so they show the same options.
    UtilityCommandLine line{
        QStringLiteral("The Morvane utility's window for demonstrations, pictures, benchmarks and tests; "
                       "its sleep key never suspends the computer."),
        QStringLiteral("\nEnvironment: MORVANE_PORT (the port), MORVANE_TRACE (frames on standard error),\n"
                       "MORVANE_SUSPEND_STAND_IN (as --suspend-stand-in), QT_QPA_PLATFORM (Qt's display\n"
                       "platform).\n")};
    QCommandLineOption tour{QStringLiteral("tour"),
                            QStringLiteral("show each page in turn after its load, save a picture of each in DIR, "
                                           "print the file names, then exit"),
                            QStringLiteral("DIR")};
    QCommandLineOption startup_report{QStringLiteral("startup-report"),
                                      QStringLiteral("print when the window was shown and Config 1 had loaded (Unix "
                                                     "time), then exit")};
    QCommandLineOption suspend_stand_in{QStringLiteral("suspend-stand-in"),
                                        QStringLiteral("the outcome the sleep key's stand-in reports (it says on "
                                                       "standard error what it would do); succeed if not given"),
                                        QStringLiteral("succeed|fail")};

    ShowcaseLine() {
        for (const QCommandLineOption* option : {&tour, &startup_report, &suspend_stand_in}) line.AddOption(*option);
    }
};

}  // namespace

ShowcaseOptions ParseShowcaseOptions(const QStringList& arguments) {
    ShowcaseOptions options;
    QString& error = options.utility.error;
    // The environment's choice of the outcome; the command line overrides it.
    const QString outcome = qEnvironmentVariable(kStandInVariable);
    if (!outcome.isEmpty()) {
        const auto parsed = ParseStandInOutcome(outcome.toStdString());
        if (!parsed) {
            error = QLatin1String(kStandInVariable) + QStringLiteral(" must be succeed or fail");
            return options;
        }
        options.suspend_outcome = *parsed;
    }
    ShowcaseLine showcase;
    // Replaces the whole utility part, including its error. The reference `error` still names that
    // same member, so the next check sees the parser's result.
    options.utility = showcase.line.Parse(arguments);
    if (!error.isEmpty()) return options;
    const QCommandLineParser& parser = showcase.line.Parser();
    options.startup_report = parser.isSet(showcase.startup_report);
    if (parser.isSet(showcase.tour)) {
        options.tour = parser.value(showcase.tour);
        // Catches a directory given as empty text, which would otherwise look to main() as if no
        // tour had been asked for.
        if (options.tour.isEmpty()) error = QStringLiteral("--tour needs a directory for the pictures");
    }
    if (parser.isSet(showcase.suspend_stand_in)) {
        const auto parsed = ParseStandInOutcome(parser.value(showcase.suspend_stand_in).toStdString());
        if (parsed)
            options.suspend_outcome = *parsed;
        else
            error = QStringLiteral("--suspend-stand-in needs succeed or fail, e.g. --suspend-stand-in=fail");
    }
    return options;
}

QString ShowcaseUsage(const QString& program) { return ShowcaseLine().line.Usage(program); }

}  // namespace morvane::utility
