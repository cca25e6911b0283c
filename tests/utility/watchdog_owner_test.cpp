// Config 1's line about who feeds the board's watchdog, from morvane-agent's state file
// (a file of the test's own, named by MORVANE_STATE_FILE) and the board's watchdog as the
// simulated board reports it: the agent's feeding while its fresh file says it owns the
// watchdog; a warning when the watchdog is on and the file is stale, missing, unreadable
// or names no owner; nothing when it is off. The line follows the file at each poll.
#include "utility_test_support.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace morvane;
using namespace morvane::test;
using namespace morvane::utility;

namespace {

using System = SystemAndRadiosPage;

const QString kFed = QStringLiteral("morvane-agent feeds the board's watchdog every 30 s (time-out 60 s)");
const QString kNothingFeeds = QStringLiteral("Nothing feeds the board's watchdog: the board will reset the computer");

double Now() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000; }

// The agent's state file as it writes it, `age` seconds old.
QByteArray AgentState(double age, const QString& owner) {
    return QStringLiteral(R"({"time": %1, "board": null, "agent": {"version": "1.0.0", "pid": 4321,
        "started": %1, "board_reachable": true, "ignition_seen_on": true, "pending": null, "warnings": [],
        "watchdog": {"enabled": true, "owner": %2, "timeout_s": 60, "last_fed": %1}}})")
        .arg(Now() - age, 0, 'f', 3)
        .arg(owner)
        .toUtf8();
}

QString OwnerLine(const MainWindow& window) {
    return qobject_cast<QLabel*>(PageOf<System>(window).Control(System::kWatchdogOwner))->text();
}

}  // namespace

class WatchdogOwnerTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        boxes_ = std::make_unique<AnsweredMessageBoxes>();
        QVERIFY(directory_.isValid());
        path_ = directory_.filePath(QStringLiteral("state.json"));
        QFile::remove(path_);
        qputenv("MORVANE_STATE_FILE", path_.toUtf8());
    }
    void cleanup() { boxes_.reset(); }

    void LineNamesWhoFeedsTheWatchdog_data() {
        QTest::addColumn<QByteArray>("file");  // empty: no file
        QTest::addColumn<bool>("board_watchdog_on");
        QTest::addColumn<QString>("line");
        const QByteArray fed = AgentState(1, QStringLiteral("\"agent\""));
        QTest::newRow("agent owns it, board on") << fed << true << kFed;
        QTest::newRow("agent owns it, board off") << fed << false << kFed;
        QTest::newRow("stale file, board on") << AgentState(30, QStringLiteral("\"agent\"")) << true << kNothingFeeds;
        QTest::newRow("missing file, board on") << QByteArray() << true << kNothingFeeds;
        QTest::newRow("no owner, board on") << AgentState(1, QStringLiteral("null")) << true << kNothingFeeds;
        QTest::newRow("garbage, board on") << QByteArray("{\"time\": ") << true << kNothingFeeds;
        QTest::newRow("stale file, board off") << AgentState(30, QStringLiteral("\"agent\"")) << false << QString();
        QTest::newRow("missing file, board off") << QByteArray() << false << QString();
    }
    void LineNamesWhoFeedsTheWatchdog() {
        QFETCH(QByteArray, file);
        QFETCH(bool, board_watchdog_on);
        QFETCH(QString, line);
        if (!file.isEmpty()) Write(file);
        SimulatedBoard board;
        board->Model([&](sim::BoardModel& m) {
            m.settings.watchdog_control = board_watchdog_on ? 0x80 : 0x00;
            m.settings.watchdog_timeout = 60;
        });
        auto window = OpenWindow();
        const System& page = PageOf<System>(*window);
        QVERIFY(WaitForLoad(page, 10));
        QCOMPARE(page.Text(System::kWatchdog),
                 board_watchdog_on ? QStringLiteral("Enable") : QStringLiteral("Disable"));
        QTRY_COMPARE(OwnerLine(*window), line);
        QCOMPARE(page.Control(System::kWatchdogOwner)->accessibleName(), QStringLiteral("Watchdog owner"));
    }

    // The agent starting, then stopping (its file left to go stale), while the page shows:
    // each poll reads the file again.
    void LineFollowsTheStateFileWhileThePagePolls() {
        SimulatedBoard board;
        board->Model([](sim::BoardModel& m) {
            m.settings.watchdog_control = 0x80;
            m.settings.watchdog_timeout = 60;
        });
        auto window = OpenWindow();
        QVERIFY(WaitForLoad(PageOf<System>(*window), 10));
        QTRY_COMPARE(OwnerLine(*window), kNothingFeeds);
        Write(AgentState(0, QStringLiteral("\"agent\"")));
        QTRY_COMPARE(OwnerLine(*window), kFed);
        Write(AgentState(11, QStringLiteral("\"agent\"")));
        QTRY_COMPARE(OwnerLine(*window), kNothingFeeds);
    }

    // Switching the watchdog off on the page, with no agent: the warning goes with it.
    void SwitchingTheWatchdogOffClearsTheWarning() {
        SimulatedBoard board;
        board->Model([](sim::BoardModel& m) { m.settings.watchdog_control = 0x80; });
        auto window = OpenWindow();
        auto& page = PageOf<System>(*window);
        QVERIFY(WaitForLoad(page, 10));
        QTRY_COMPARE(OwnerLine(*window), kNothingFeeds);
        qobject_cast<QComboBox*>(page.Control(System::kWatchdogList))->setCurrentIndex(0);
        Click(*window, page.Control(System::kSetWatchdog));
        QCOMPARE(page.Text(System::kWatchdog), QStringLiteral("Disable"));
        QTRY_COMPARE(OwnerLine(*window), QString());
    }

    // A pipe where the file should be is no state file, and opening it would wait for a
    // writer: the page reads nothing from it and goes on.
    void PipeInsteadOfTheFileIsNotOpened() {
        QCOMPARE(::mkfifo(path_.toUtf8().constData(), 0600), 0);
        SimulatedBoard board;
        board->Model([](sim::BoardModel& m) { m.settings.watchdog_control = 0x80; });
        auto window = OpenWindow();
        QVERIFY(WaitForLoad(PageOf<System>(*window), 10));
        QTRY_COMPARE(OwnerLine(*window), kNothingFeeds);
    }

private:
    void Write(const QByteArray& contents) {
        // Replaced whole, as the agent replaces it.
        const QString temporary = path_ + QStringLiteral(".new");
        QFile file(temporary);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(contents), contents.size());
        file.close();
        QFile::remove(path_);
        QVERIFY(QFile::rename(temporary, path_));
    }

    std::unique_ptr<AnsweredMessageBoxes> boxes_;
    QTemporaryDir directory_{qEnvironmentVariable("TEST_TMPDIR", QStringLiteral("/tmp/")) +
                             QStringLiteral("watchdog-owner-XXXXXX")};
    QString path_;
};

MORVANE_GUI_TEST_MAIN(WatchdogOwnerTest)
#include "watchdog_owner_test.moc"
