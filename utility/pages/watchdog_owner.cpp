#include "pages/watchdog_owner.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace morvane::utility {
namespace {

// A reader that does not know the agent's PollSec= counts the file stale after this long.
constexpr double kStaleSeconds = 10;

// The state file is a few kilobytes; anything much larger is not the agent's.
constexpr qint64 kMostBytes = 1 << 20;

QString StateFilePath() {
    const QString named = qEnvironmentVariable("MORVANE_STATE_FILE");
    return named.isEmpty() ? QStringLiteral("/run/morvane/state.json") : named;
}

}  // namespace

std::optional<int> AgentFedWatchdogTimeout() {
    // A regular file only: opening a pipe or a device could wait on the UI thread.
    const QString path = StateFilePath();
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMostBytes));
    const QJsonObject state = document.object();
    const QJsonValue time = state.value(QStringLiteral("time"));
    const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000;
    if (!time.isDouble() || now - time.toDouble() > kStaleSeconds) return std::nullopt;
    const QJsonObject watchdog =
        state.value(QStringLiteral("agent")).toObject().value(QStringLiteral("watchdog")).toObject();
    const QJsonValue timeout = watchdog.value(QStringLiteral("timeout_s"));
    if (watchdog.value(QStringLiteral("owner")).toString() != QStringLiteral("agent") || !timeout.isDouble())
        return std::nullopt;
    const int seconds = timeout.toInt(0);
    if (seconds <= 0) return std::nullopt;
    return seconds;
}

QString WatchdogOwnerText(std::optional<int> fed_timeout, bool board_watchdog_enabled) {
    if (fed_timeout)
        return QStringLiteral("morvane-agent feeds the board's watchdog every %1 s (time-out %2 s)")
            .arg(*fed_timeout / 2)
            .arg(*fed_timeout);
    if (board_watchdog_enabled)
        return QStringLiteral("Nothing feeds the board's watchdog: the board will reset the computer");
    return {};
}

}  // namespace morvane::utility
