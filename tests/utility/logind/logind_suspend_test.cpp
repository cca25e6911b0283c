// The real suspend request against a mock login manager (python3-dbusmock's logind
// template) on a private bus that this test starts itself. The system bus address is
// pointed away from the machine's own bus before anything can touch D-Bus, and the test
// refuses to run when it cannot start its private bus: no request ever reaches the host.
#include "logind_suspend.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>

using morvane::utility::LogindSuspend;

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
// libdbus takes the system and session bus addresses from these two variables, and child processes
// inherit them, so one qputenv() redirects both this process and the mock it starts.
constexpr char kSystemBusVariable[] = "DBUS_SYSTEM_BUS_ADDRESS";
constexpr char kSessionBusVariable[] = "DBUS_SESSION_BUS_ADDRESS";

// A bus that accepts every name and every call, with no services to start on demand.
QByteArray BusConfig(const QString& socket) {
    return QStringLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <listen>unix:path=%1</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow user=\"*\"/>\n"
               "    <allow own=\"*\"/>\n"
               "    <allow send_destination=\"*\"/>\n"
               "    <allow receive_sender=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n")
        .arg(socket)
        .toUtf8();
}

// A call's name and arguments as the mock recorded them.
struct RecordedCall {
    QString method;
    QVariantList arguments;
};

}  // namespace

// Qt Test runs the cases in the order they are declared, and they share one mock.
// BusWithoutLoginManagerIsFailure stops that mock for good, so a case that needs an answering
// login manager has to stand above it.
class LogindSuspendTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(dir_.isValid(), "no temporary directory");
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(BusConfig(dir_.filePath(QStringLiteral("bus")))) > 0);
        // Closing flushes the buffered text; the daemon started next must find the whole
        // configuration on disk.
        file.close();

        // The address goes to standard output, where bus_ reads it as one line. Without forking,
        // the daemon stays the process that bus_ watches and later terminates.
        bus_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                   QStringLiteral("--print-address"), QStringLiteral("--nofork")});
        QVERIFY2(bus_.waitForStarted(10000), "refusing to run: dbus-daemon did not start");
        // The wait also ends when the daemon exits, so an early death does not cost the full 10
        // seconds. No address is read then, and the directory check below stops the run.
        QVERIFY2(QTest::qWaitFor([&] { return bus_.canReadLine() || bus_.state() != QProcess::Running; }, 10000),
                 "refusing to run: the private bus printed no address");
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        // A socket inside this test's own temporary directory shows that the address belongs to
        // the daemon just started. The bus variables are set only after this check.
        QVERIFY2(address_.contains(dir_.path()),
                 qPrintable(QStringLiteral("refusing to run: unexpected bus address '%1'").arg(address_)));
        qputenv(kSystemBusVariable, address_.toUtf8());
        qputenv(kSessionBusVariable, address_.toUtf8());

        // Opened by explicit address, so what the test asks the mock does not depend on the bus
        // variables, which NoBusIsFailure changes.
        observer_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address_, QStringLiteral("logind-test-observer")));
        QVERIFY2(observer_->isConnected(), "refusing to run: cannot connect to the private bus");

        mock_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                                         QStringLiteral("--template"), QStringLiteral("logind")});
        QVERIFY2(mock_.waitForStarted(10000), "python3 did not start");
        // Registered() is asked again after the wait because the wait also succeeds when python3
        // exits, for instance when the module is missing.
        QVERIFY2(
            QTest::qWaitFor([&] { return Registered() || mock_.state() != QProcess::Running; }, 30000) && Registered(),
            "the mock login manager did not appear on the private bus (is python3-dbusmock installed?)");
    }

    void cleanupTestCase() {
        // Qt closes a named connection when its last reference is gone, so the test's own copy is
        // dropped as well as Qt's.
        observer_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("logind-test-observer"));
        // The mock goes first, while its bus is still up. It is skipped if
        // BusWithoutLoginManagerIsFailure has already stopped it.
        for (QProcess* process : {&mock_, &bus_}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();
            if (!process->waitForFinished(5000)) process->kill();
            process->waitForFinished(5000);
        }
    }

    void AcceptedSuspendIsSuccessAndAsksInteractively() {
        QVERIFY(MockCall(QStringLiteral("ClearCalls")).type() == QDBusMessage::ReplyMessage);
        QCOMPARE(SuspendOnAnEventThread(), true);
        const std::vector<RecordedCall> calls = Calls();
        // The mock's own control calls, such as GetCalls, are not in the record, so a size of one
        // means a single request without a retry. The check also guards calls[0] below.
        QCOMPARE(calls.size(), std::size_t{1});
        QCOMPARE(calls[0].method, QStringLiteral("Suspend"));
        // logind's Suspend takes one boolean, interactive; true lets polkit ask the user for
        // authorization.
        QCOMPARE(calls[0].arguments, QVariantList{true});
    }

    void ErrorReplyIsFailure() {
        QVERIFY(MockCall(QStringLiteral("ClearCalls")).type() == QDBusMessage::ReplyMessage);
        // AddMethod under an existing name replaces that method. Its last argument is Python code
        // that the mock runs on a call, here one that answers with a D-Bus error.
        const QDBusMessage replaced = MockCall(QStringLiteral("AddMethod"),
                                               {kManager, QStringLiteral("Suspend"), QStringLiteral("b"), QString(),
                                                QStringLiteral("raise dbus.exceptions.DBusException('Access denied', "
                                                               "name='org.freedesktop.DBus.Error.AccessDenied')")});
        QVERIFY2(replaced.type() == QDBusMessage::ReplyMessage, qPrintable(replaced.errorMessage()));
        QCOMPARE(SuspendOnAnEventThread(), false);
        const std::vector<RecordedCall> calls = Calls();
        QCOMPARE(calls.size(), std::size_t{1});
        QCOMPARE(calls[0].method, QStringLiteral("Suspend"));
        // The template's own method again, for the cases after this one.
        QVERIFY(MockCall(QStringLiteral("AddMethod"),
                         {kManager, QStringLiteral("Suspend"), QStringLiteral("b"), QString(), QString()})
                    .type() == QDBusMessage::ReplyMessage);
        QCOMPARE(SuspendOnAnEventThread(), true);
    }

    void BusWithoutLoginManagerIsFailure() {
        mock_.terminate();
        QVERIFY(mock_.waitForFinished(10000));
        // The process exit and the bus noticing the closed connection are separate events, so the
        // name may outlive the mock for a moment.
        QTRY_VERIFY_WITH_TIMEOUT(!Registered(), 10000);
        QCOMPARE(SuspendOnAnEventThread(), false);
    }

    void NoBusIsFailure() {
        qputenv(kSystemBusVariable, ("unix:path=" + dir_.filePath(QStringLiteral("nothing-listens"))).toUtf8());
        QCOMPARE(SuspendOnAnEventThread(), false);
        qputenv(kSystemBusVariable, address_.toUtf8());
    }

private:
    // A failed query yields a default-constructed value, false, and so counts as not registered.
    bool Registered() const { return observer_->interface()->isServiceRegistered(kService).value(); }

    // A failure or a timeout after 10 seconds comes back as an error message rather than an
    // exception, so callers check the reply's type.
    QDBusMessage MockCall(const QString& method, const QVariantList& arguments = {}) const {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kMockInterface, method);
        call.setArguments(arguments);
        return observer_->call(call, QDBus::Block, 10000);
    }

    // The mock's record of calls on the manager: a(tsav), time, method, arguments.
    std::vector<RecordedCall> Calls() const {
        const QDBusMessage reply = MockCall(QStringLiteral("GetCalls"));
        std::vector<RecordedCall> calls;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return calls;
        // The const matters: QDBusArgument overloads beginStructure(), endStructure() and
        // endArray() on it, and the const forms read while the others write.
        const auto records = reply.arguments().at(0).value<QDBusArgument>();
        records.beginArray();
        while (!records.atEnd()) {
            RecordedCall call;
            // Read only to move past it: the fields of a structure must be taken in their order on
            // the wire.
            quint64 time = 0;
            records.beginStructure();
            records >> time >> call.method;
            records.beginArray();
            while (!records.atEnd()) {
                QDBusVariant argument;
                records >> argument;
                call.arguments << argument.variant();
            }
            records.endArray();
            records.endStructure();
            calls.push_back(call);
        }
        records.endArray();
        return calls;
    }

    // The request as the sleep key makes it: on a thread of its own, not Qt's.
    static bool SuspendOnAnEventThread() {
        // -1 means no answer yet, 0 failure and 1 success.
        std::atomic<int> result{-1};
        std::thread worker([&] { result = LogindSuspend().SuspendToMemory() ? 1 : 0; });
        // qWaitFor() keeps this thread's event loop running while the worker blocks in the
        // request.
        const bool answered = QTest::qWaitFor([&] { return result.load() >= 0; }, 60000);
        // The worker writes to a local variable of this function, so it is joined even after a
        // timeout. A late answer therefore still counts and only adds a warning.
        worker.join();
        if (!answered) qWarning("the request took more than a minute");
        return result.load() == 1;
    }

    // Declared first and so destroyed last, after the processes that use the files in it.
    QTemporaryDir dir_;
    QProcess bus_;
    QProcess mock_;
    QString address_;
    std::unique_ptr<QDBusConnection> observer_;
};

int main(int argc, char** argv) {
    // Before anything can touch D-Bus: neither bus address may lead anywhere until the
    // private bus is up, so nothing can fall back on the machine's own buses.
    qputenv(kSystemBusVariable, "unix:path=/nonexistent/morvane-test-no-system-bus");
    qputenv(kSessionBusVariable, "unix:path=/nonexistent/morvane-test-no-session-bus");
    QCoreApplication app(argc, argv);
    LogindSuspendTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "logind_suspend_test.moc"
