// Every way out ends the program within a second and lets go of the port, even while an
// event handler waits for the window ("Suspend Failed!!!" open after the sleep key):
// SIGTERM and SIGINT as an orderly close, the display going away, and a quit from inside
// the box; and Escape while the board keeps a reply waiting. The utility's window runs
// as a child process (utility_showcase, whose sleep key suspends nothing) against the
// simulated board in this process; the quit and Escape run the program's own run here.
#include "utility_test_support.h"

#include "Morvane.h"
#include "system_suspend.h"
#include "utility_options.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <thread>

using namespace morvane;
using namespace morvane::test;
using namespace morvane::utility;

namespace {

constexpr int kExitLimitMs = 1000;

// Waits (serving events) until the board has been asked for its versions: the program
// is connected and its handlers are registered.
bool WaitForConnection(SimulatedBoard& board, int timeout_ms = 20000) {
    return QTest::qWaitFor([&] { return Names(board->requests().Entries()).contains("GetBLVersion"); }, timeout_ms);
}

// The program on the simulated board, its sleep key answered by a failing stand-in.
class Program {
public:
    Program(SimulatedBoard& board, QProcessEnvironment environment) {
        environment.insert(QStringLiteral("MORVANE_SUSPEND_STAND_IN"), QStringLiteral("fail"));
        // Leak checking at exit is not what is timed here.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(QStringLiteral(MORVANE_UTILITY_PROGRAM),
                       {QStringLiteral("--port"), QString::fromStdString(board->port())});
    }
    ~Program() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    bool Started() { return process_.waitForStarted(10000); }
    qint64 Pid() const { return process_.processId(); }
    bool Running() const { return process_.state() == QProcess::Running; }

    // Sends the sleep key and waits until the stand-in has refused the suspend: the
    // handler then waits for the "Suspend Failed!!!" box.
    bool OpenSuspendFailedBox(SimulatedBoard& board) {
        if (!board->SendKey()) return false;
        const bool refused = QTest::qWaitFor(
            [&] {
                errors_ += process_.readAllStandardError();
                return errors_.contains("reporting failure");
            },
            10000);
        QTest::qWait(300);  // the box is on screen
        return refused && Running();
    }

    // Milliseconds until the program ended, or -1 when it still runs after `limit_ms`.
    qint64 MillisecondsToEnd(int limit_ms) {
        QElapsedTimer clock;
        clock.start();
        if (!process_.waitForFinished(limit_ms)) return -1;
        return clock.elapsed();
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    QByteArray errors_;
};

QProcessEnvironment OffscreenEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// The port is free again when this process can take it.
bool PortFree(SimulatedBoard& board) {
    const bool free = ConnectPort(board->port().c_str()) == RC_SUCCESS;
    Disconnect();
    return free;
}

// A private X server on an unused display, for the display that goes away.
class VirtualDisplay {
public:
    VirtualDisplay() {
        for (int number = 91; number < 140; ++number) {
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            if (QFile::exists(socket) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) continue;
            server_.start(QStringLiteral("Xvfb"),
                          {QStringLiteral(":%1").arg(number), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                           QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")});
            if (!server_.waitForStarted(5000)) return;
            if (QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000))
                name_ = QStringLiteral(":%1").arg(number);
            return;
        }
    }
    ~VirtualDisplay() { GoAway(); }
    const QString& name() const { return name_; }
    void GoAway() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.kill();
        server_.waitForFinished(5000);
    }

private:
    QProcess server_;
    QString name_;
};

}  // namespace

class ProgramExitTest : public QObject {
    Q_OBJECT
private slots:
    void SignalClosesTheProgramInOrderWhileTheBoxIsOpen_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void SignalClosesTheProgramInOrderWhileTheBoxIsOpen() {
        QFETCH(int, signal);
        SimulatedBoard board;
        Program program(board, OffscreenEnvironment());
        QVERIFY(program.Started());
        QVERIFY(WaitForConnection(board));
        QVERIFY(program.OpenSuspendFailedBox(board));
        QCOMPARE(::kill(static_cast<pid_t>(program.Pid()), signal), 0);
        const qint64 ended = program.MillisecondsToEnd(5000);
        QVERIFY2(ended >= 0 && ended < kExitLimitMs, qPrintable(QString::number(ended)));
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);  // it closed; it was not killed
        QCOMPARE(program.process().exitCode(), 0);
        QVERIFY(PortFree(board));
    }

    void TheDisplayGoingAwayEndsTheProgramWhileTheBoxIsOpen() {
        VirtualDisplay display;
        if (display.name().isEmpty()) QSKIP("no Xvfb to take away");
        SimulatedBoard board;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display.name());
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        Program program(board, environment);
        QVERIFY(program.Started());
        QVERIFY(WaitForConnection(board));
        QVERIFY(program.OpenSuspendFailedBox(board));
        display.GoAway();
        const qint64 ended = program.MillisecondsToEnd(5000);
        QVERIFY2(ended >= 0 && ended < kExitLimitMs, qPrintable(QString::number(ended)));
        QVERIFY(PortFree(board));
    }

    // The program's run closes the event router for good: what follows needs no events.
    void QuitFromInsideTheBoxEndsTheRunAndDisconnects() {
        SimulatedBoard board;
        SuspendStandIn refusing(StandInOutcome::kFail);
        InstallSystemSuspend(&refusing);
        std::thread key([&] {
            while (!Names(board->requests().Entries()).contains("GetBLVersion"))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            board->SendKey();
        });
        // Once the box is up, the desktop asks the program to quit.
        QElapsedTimer since_quit;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box == nullptr || !box->isVisible() || box->text() != QStringLiteral("Suspend Failed!!!")) continue;
                watch.stop();
                since_quit.start();
                QCoreApplication::quit();
                return;
            }
        });
        watch.start(20);
        static_cast<UtilityApplication&>(*qApp).Run();
        key.join();
        InstallSystemSuspend(nullptr);
        QVERIFY(since_quit.isValid());
        QVERIFY2(since_quit.elapsed() < kExitLimitMs, qPrintable(QString::number(since_quit.elapsed())));
        int32_t version = 0;
        QCOMPARE(GetMCUVersion(&version), int32_t{RC_NOT_CONNECTED});
        QVERIFY(PortFree(board));
    }

    // Escape while the board keeps a start-up query waiting: the window closes, and the
    // run ends without waiting for the reply.
    void EscapeWhileTheBoardIsSilentEndsTheRunAtOnce() {
        SimulatedBoard board;
        board->SetFault(sim::FaultPlan::kAll, {sim::FaultKind::kNoReply});
        QElapsedTimer since_escape;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            if (!Names(board->requests().Entries()).contains("GetHWVersion")) return;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* window = qobject_cast<MainWindow*>(widget);
                if (window == nullptr || !window->isVisible()) continue;
                watch.stop();
                since_escape.start();
                QTest::keyClick(window, Qt::Key_Escape);
                return;
            }
        });
        watch.start(20);
        static_cast<UtilityApplication&>(*qApp).Run();
        QVERIFY(since_escape.isValid());
        QVERIFY2(since_escape.elapsed() < kExitLimitMs, qPrintable(QString::number(since_escape.elapsed())));
        QVERIFY(PortFree(board));
    }
};

MORVANE_GUI_TEST_MAIN(ProgramExitTest)
#include "program_exit_test.moc"
