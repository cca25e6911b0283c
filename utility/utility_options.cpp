#include "utility_options.h"

namespace morvane::utility {
namespace {

const QString kDescription =
    QStringLiteral("The technician's tool for the Morvane board: shows and changes its settings.");
const QString kEnvironment = QStringLiteral(
    "\nEnvironment: MORVANE_PORT (the port), MORVANE_TRACE (frames on standard error),\n"
    "QT_QPA_PLATFORM (Qt's display platform).\n");

}  // namespace

UtilityCommandLine::UtilityCommandLine(const QString& description, const QString& environment)
    : port_{QStringLiteral("port"),
            QStringLiteral("the board's serial port (else MORVANE_PORT, else /dev/ttyS5, then /dev/morvane-mcu)"),
            QStringLiteral("DEVICE")},
      help_{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("show this help and exit")},
      version_{{QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("show the version and exit")},
      environment_(environment) {
    // Qt's options are written with one dash ("-platform offscreen") and pass through to Qt.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser_.setApplicationDescription(description);
    parser_.addOptions({port_, help_, version_});
    for (const char* qt : {"platform", "style", "display"}) {
        QCommandLineOption option{QLatin1String(qt), QString(), QStringLiteral("NAME")};
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser_.addOption(option);
    }
}

UtilityOptions UtilityCommandLine::Parse(const QStringList& arguments) {
    UtilityOptions options;
    if (!parser_.parse(arguments)) {
        options.error = parser_.errorText();
        return options;
    }
    if (!parser_.positionalArguments().isEmpty()) {
        options.error = QStringLiteral("unexpected argument '%1'").arg(parser_.positionalArguments().first());
        return options;
    }
    options.help = parser_.isSet(help_);
    options.version = parser_.isSet(version_);
    if (parser_.isSet(port_)) {
        options.port = parser_.value(port_);
        if (options.port.isEmpty()) options.error = QStringLiteral("--port needs a device, e.g. --port /dev/ttyS5");
    }
    return options;
}

QString UtilityCommandLine::Usage(const QString& program) const {
    // Without an application object the parser cannot know the program's name.
    return parser_.helpText().replace(QStringLiteral("<executable_name>"), program) + environment_;
}

UtilityOptions ParseUtilityOptions(const QStringList& arguments) {
    return UtilityCommandLine(kDescription, kEnvironment).Parse(arguments);
}

QString UtilityUsage(const QString& program) { return UtilityCommandLine(kDescription, kEnvironment).Usage(program); }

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
