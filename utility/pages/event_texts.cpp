#include "pages/event_texts.h"

namespace morvane::utility {
namespace {

// Bits 0 to 4 of the system alarm.
const char* const kAlarmTexts[] = {"Over voltage", "Lower voltage", "Over temperature", "Lower temperature",
                                   "Fan error"};

}  // namespace

QString EventLine(const QDateTime& local_time, const QString& text) {
    const QDate date = local_time.date();
    const QTime time = local_time.time();
    return QString::asprintf("%d/%d/%d %d:%d:%d ", date.year(), date.month(), date.day(), time.hour(), time.minute(),
                             time.second()) +
           text;
}

QStringList AlarmTexts(uint8_t flags) {
    QStringList texts;
    for (unsigned bit = 0; bit < std::size(kAlarmTexts); ++bit)
        if (flags & (1u << bit)) texts << QString::fromUtf8(kAlarmTexts[bit]);
    return texts;
}

}  // namespace morvane::utility
