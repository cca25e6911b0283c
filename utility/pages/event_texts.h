// The lines of the System Event page: their format and the texts of the events.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace morvane::utility {

inline const QString kSleepKeyText = QStringLiteral("Sleep Key");
inline const QString kSuspendedText = QStringLiteral("The system is suspended.");
inline const QString kSuspendFailedText = QStringLiteral("Suspend Failed!!!");

// "year/month/day hour:minute:second text", numbers without padding:
// "2024/3/5 9:7:2 Over voltage".
QString EventLine(const QDateTime& local_time, const QString& text);

// The texts of the alarm flags that are set, in bit order; bits the board does not name
// have none.
QStringList AlarmTexts(uint8_t flags);

}  // namespace morvane::utility
