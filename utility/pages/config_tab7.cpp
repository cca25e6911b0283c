/*
 * Logs system alarms and the sleep key. The static handlers turn an event into text, AddEventLine
 * stamps it and hands it to the UI thread, and Append adds it to whichever page g_pSystemEventPage
 * names at that moment.
 */
#include "pages/config_tab7.h"

#include "Morvane.h"
#include "message_boxes.h"
#include "pages/event_texts.h"
#include "system_suspend.h"
#include "ui_thread.h"

#include <QListWidget>

namespace morvane::utility {

std::atomic<CDialogConfigTab7*> g_pSystemEventPage{nullptr};

CDialogConfigTab7::CDialogConfigTab7(QWidget* parent) : Page(parent) {
    // Lines keep their order of arrival: the list is never sorted.
    Build({{ControlKind::kListBox, kEventList, {7, 7, 452, 221}, {}, kPlain, kNoId, QStringLiteral("Event log")}});
    // Stored before the handlers are registered, so an event that arrives at once finds the page.
    g_pSystemEventPage.store(this);
    RegisterSystemAlarmCallBackFunction(OnSystemAlarm);
    RegisterKeyCallBackFunction(OnSleepKey);
}

CDialogConfigTab7::~CDialogConfigTab7() {
    CDialogConfigTab7* self = this;
    // Clears the pointer only while it still names this page, leaving a newer page's entry alone.
    g_pSystemEventPage.compare_exchange_strong(self, nullptr);
}

QListWidget& CDialogConfigTab7::EventList() const { return *static_cast<QListWidget*>(Control(kEventList)); }

void CDialogConfigTab7::OnSystemAlarm(uint8_t flags) {
    for (const QString& text : AlarmTexts(flags)) AddEventLine(text);
}

void CDialogConfigTab7::OnSleepKey() {
    AddEventLine(kSleepKeyText);
    if (RequestSystemSuspend()) {
        AddEventLine(kSuspendedText);
        return;
    }
    RunOnUiThread([] { ShowMessageBox(g_pSystemEventPage.load(), kSuspendFailedText); });
}

void CDialogConfigTab7::AddEventLine(const QString& text) {
    const QString line = EventLine(QDateTime::currentDateTime(), text);
    // The pointer is loaded on the UI thread, not when the event arrives; if it is null by then,
    // the line is dropped.
    RunOnUiThread([line] {
        if (CDialogConfigTab7* page = g_pSystemEventPage.load()) page->Append(line);
    });
}

void CDialogConfigTab7::Append(const QString& line) {
    // Trimming comes before the insertion, so the list holds at most kMaxLines; takeItem gives up
    // ownership, hence the delete.
    QListWidget& list = EventList();
    while (list.count() >= kMaxLines) delete list.takeItem(0);
    list.insertItem(list.count(), line);
    QListWidgetItem* newest = list.item(list.count() - 1);
    list.setCurrentItem(newest);
    list.scrollToItem(newest);
}

}  // namespace morvane::utility
