// The utility's command line, read before anything else starts: --port DEVICE, --help and
// --version (Qt's own -platform, -style and -display pass through to Qt). A program built
// on the same window (the showcase) adds options of its own to the same parser.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace morvane::utility {

struct UtilityOptions {
    bool help = false;
    bool version = false;
    QString port;   // empty: the library's choice
    QString error;  // a usage error, empty when the line was understood
};

class UtilityCommandLine {
public:
    // `description` heads the help; `environment` (lines) ends it.
    UtilityCommandLine(const QString& description, const QString& environment);

    // An option beyond the utility's own, read after Parse through Parser().
    void AddOption(const QCommandLineOption& option) { parser_.addOption(option); }
    // `arguments` as main() has them, the program first.
    UtilityOptions Parse(const QStringList& arguments);
    const QCommandLineParser& Parser() const { return parser_; }
    QString Usage(const QString& program) const;

private:
    QCommandLineOption port_;
    QCommandLineOption help_;
    QCommandLineOption version_;
    QString environment_;
    QCommandLineParser parser_;
};

// The shipped program's line.
UtilityOptions ParseUtilityOptions(const QStringList& arguments);
QString UtilityUsage(const QString& program);

// Why no window can be opened here, or empty when one can: without an explicit
// QT_QPA_PLATFORM, a desktop needs DISPLAY or WAYLAND_DISPLAY.
QString MissingDisplay();

}  // namespace morvane::utility
