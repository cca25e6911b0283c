/*
 * Turns the event router's three signals into time-stamped lines of one list box. The handlers
 * format their event with EventLine and pass the result to AddLines, the one place where the list
 * grows, is trimmed and is scrolled. A failed suspend takes another path: it opens a message box
 * and leaves the list untouched.
 */
#include "pages/event_log_page.h"

#include "event_router.h"
#include "message_boxes.h"
#include "pages/event_texts.h"

#include <QListWidget>

namespace morvane::utility {

EventLogPage::EventLogPage(const PageServices& services, QWidget* parent)
    : Page(QStringLiteral("System Event"), services.board, parent) {
    // Lines keep their order of arrival: the list is never sorted.
    Build({{ControlKind::kListBox, kEventList, {7, 7, 452, 221}, {}, kPlain, kNoId, QStringLiteral("Event log")}});
    connect(&services.events, &EventRouter::SystemAlarmRaised, this, &EventLogPage::OnSystemAlarm);
    connect(&services.events, &EventRouter::SleepKeyPressed, this, &EventLogPage::OnSleepKey);
    connect(&services.events, &EventRouter::SuspendAnswered, this, &EventLogPage::OnSuspendAnswered);
}

QListWidget& EventLogPage::EventList() const { return *static_cast<QListWidget*>(Control(kEventList)); }

void EventLogPage::OnSystemAlarm(uint8_t flags, const QDateTime& at) {
    QStringList lines;
    for (const QString& text : AlarmTexts(flags)) lines << EventLine(at, text);
    AddLines(lines);
}

void EventLogPage::OnSleepKey(const QDateTime& at) { AddLines({EventLine(at, kSleepKeyText)}); }

void EventLogPage::OnSuspendAnswered(bool suspended, const QDateTime& at) {
    if (suspended)
        AddLines({EventLine(at, kSuspendedText)});
    else
        ShowMessageBox(this, kSuspendFailedText);
}

void EventLogPage::AddLines(const QStringList& lines) {
    // An alarm byte without a named bit yields no lines. On an empty list the code below would
    // then ask for item -1, which does not exist.
    if (lines.isEmpty()) return;
    QListWidget& list = EventList();
    for (const QString& line : lines) {
        while (list.count() >= kMaxLines) delete list.takeItem(0);
        list.insertItem(list.count(), line);
    }
    QListWidgetItem* newest = list.item(list.count() - 1);
    list.setCurrentItem(newest);
    list.scrollToItem(newest);
}

}  // namespace morvane::utility
