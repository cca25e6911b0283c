#include "logind_suspend.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <atomic>

namespace morvane::utility {
namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kDefaultSystemBus = QStringLiteral("unix:path=/var/run/dbus/system_bus_socket");

// Long enough for the user to answer an authentication prompt.
constexpr int kReplyWaitMs = 120000;

std::atomic<unsigned> requests{0};

QString SystemBusAddress() {
    const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    return address.isEmpty() ? kDefaultSystemBus : address;
}

}  // namespace

bool LogindSuspend::SuspendToMemory() {
    // A private connection per request: sleep keys are rare, concurrent requests stay
    // apart, and a restarted bus or login manager is simply found again.
    const QString name = QStringLiteral("morvane-suspend-%1").arg(++requests);
    bool accepted = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(SystemBusAddress(), name);
        if (bus.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Suspend"));
            call << true;  // interactive: the login manager may ask the user to authenticate
            accepted = bus.call(call, QDBus::Block, kReplyWaitMs).type() == QDBusMessage::ReplyMessage;
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return accepted;
}

}  // namespace morvane::utility
