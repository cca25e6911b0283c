/*
 * Formats the log's lines and turns an alarm byte into the texts of its set bits.
 */
#include "pages/event_texts.h"

#include "board_vocabulary/system_events.h"
#include "text_rules.h"

namespace morvane::utility {

QString EventLine(const QDateTime& local_time, const QString& text) {
    const QDate date = local_time.date();
    const QTime time = local_time.time();
    // The text is joined on after formatting, so a percent sign in it is never taken for a
    // conversion.
    return QString::asprintf("%d/%d/%d %d:%d:%d ", date.year(), date.month(), date.day(), time.hour(), time.minute(),
                             time.second()) +
           text;
}

QStringList AlarmTexts(uint8_t flags) {
    QStringList texts;
    // The order comes from the table, whatever the byte; a byte of 0 gives an empty list.
    for (const vocabulary::EventBit& bit : vocabulary::kSystemAlarmBits)
        if (flags & bit.mask) texts << ViewText(bit.name);
    return texts;
}

}  // namespace morvane::utility
