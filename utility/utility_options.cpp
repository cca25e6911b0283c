#include "utility_options.h"

#include <QCommandLineParser>

namespace morvane::utility {
namespace {

// The environment help text below spells this name out again, so a rename has to change both.
constexpr char kStandInVariable[] = "MORVANE_SUSPEND_STAND_IN";

const QString kDescription =
    QStringLiteral("The technician's tool for the Morvane board: shows and changes its settings.");
const QString kEnvironment = QStringLiteral(
    "\nEnvironment: MORVANE_PORT (the port), MORVANE_TRACE (frames on standard error),\n"
    "MORVANE_SUSPEND_STAND_IN (as --suspend-stand-in), QT_QPA_PLATFORM (Qt's display\n"
    "platform).\n");

// The utility's options and Qt's own, which pass through to Qt.
struct Options {
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("the board's serial port (else MORVANE_PORT, else /dev/ttyS5, then "
                                           "/dev/morvane-mcu)"),
                            QStringLiteral("DEVICE")};
    QCommandLineOption tour{QStringLiteral("tour"),
                            QStringLiteral("show each page in turn after its load, save a picture of each in DIR, "
                                           "print the file names, then exit"),
                            QStringLiteral("DIR")};
    QCommandLineOption startup_report{QStringLiteral("startup-report"),
                                      QStringLiteral("print when the window was shown and Config 1 had loaded (Unix "
                                                     "time), then exit")};
    QCommandLineOption suspend_stand_in{
        QStringLiteral("suspend-stand-in"),
        QStringLiteral("the sleep key does not suspend the computer: a stand-in says on "
                       "standard error what it would do and reports this outcome"),
        QStringLiteral("succeed|fail")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("show this help and exit")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("show the version and exit")};
    // Registered so that parsing does not reject them as unknown. The value name makes "offscreen"
    // in "-platform offscreen" the option's value instead of a stray argument. Their values are
    // not read here.
    QCommandLineOption qt_platform{QStringLiteral("platform"), QString(), QStringLiteral("NAME")};
    QCommandLineOption qt_style{QStringLiteral("style"), QString(), QStringLiteral("NAME")};
    QCommandLineOption qt_display{QStringLiteral("display"), QString(), QStringLiteral("NAME")};

    QCommandLineParser parser;

    Options() {
        // Qt's options are written with one dash ("-platform offscreen").
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(kDescription);
        // The flags must be set before addOptions, which stores copies; the loop takes addresses
        // so that the members themselves change.
        for (QCommandLineOption* qt : {&qt_platform, &qt_style, &qt_display})
            qt->setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOptions(
            {port, tour, startup_report, suspend_stand_in, help, version, qt_platform, qt_style, qt_display});
    }
};

}  // namespace

UtilityOptions ParseUtilityOptions(const QStringList& arguments) {
    UtilityOptions options;
    // The environment's choice of the suspend stand-in; the command line overrides it.
    const QString stand_in = qEnvironmentVariable(kStandInVariable);
    // Unset and empty count alike as no choice. Any other text must be a valid outcome, or the
    // parse ends here before the command line is read.
    if (!stand_in.isEmpty()) {
        options.suspend_stand_in = ParseStandInOutcome(stand_in.toStdString());
        if (!options.suspend_stand_in) {
            options.error = QLatin1String(kStandInVariable) + QStringLiteral(" must be succeed or fail");
            return options;
        }
    }
    Options line;
    // parse(), unlike process(), returns on a bad line instead of ending the program, which leaves
    // the error to the caller.
    if (!line.parser.parse(arguments)) {
        options.error = line.parser.errorText();
        return options;
    }
    if (!line.parser.positionalArguments().isEmpty()) {
        options.error = QStringLiteral("unexpected argument '%1'").arg(line.parser.positionalArguments().first());
        return options;
    }
    options.help = line.parser.isSet(line.help);
    options.version = line.parser.isSet(line.version);
    options.startup_report = line.parser.isSet(line.startup_report);
    // "--port=" parses with an empty value, which is refused because an empty port in the result
    // means that none was given. The checks from here on do not return, so of several errors the
    // last is kept.
    if (line.parser.isSet(line.port)) {
        options.port = line.parser.value(line.port);
        if (options.port.isEmpty()) options.error = QStringLiteral("--port needs a device, e.g. --port /dev/ttyS5");
    }
    if (line.parser.isSet(line.tour)) {
        options.tour = line.parser.value(line.tour);
        if (options.tour.isEmpty()) options.error = QStringLiteral("--tour needs a directory for the pictures");
    }
    if (line.parser.isSet(line.suspend_stand_in)) {
        options.suspend_stand_in = ParseStandInOutcome(line.parser.value(line.suspend_stand_in).toStdString());
        if (!options.suspend_stand_in)
            options.error = QStringLiteral("--suspend-stand-in needs succeed or fail, e.g. --suspend-stand-in=fail");
    }
    return options;
}

QString UtilityUsage(const QString& program) {
    Options line;
    // Without an application object the parser cannot know the program's name.
    return line.parser.helpText().replace(QStringLiteral("<executable_name>"), program) + kEnvironment;
}

QString MissingDisplay() {
    // One non-empty variable is enough, and its value is not checked; a variable set to nothing
    // counts as missing.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(name)) return {};
    return QStringLiteral(
        "no display: neither DISPLAY nor WAYLAND_DISPLAY is set. Run it on a desktop, "
        "with ssh -X, or under xvfb-run.");
}

}  // namespace morvane::utility
