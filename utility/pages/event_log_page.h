// The "System Event" page: a time-stamped log of the board's system alarms and of the
// sleep key, which puts the computer to sleep. It reads nothing from the board; the
// event router brings it each event on the UI thread, whichever page is shown.
#pragma once

#include "page.h"

#include <QDateTime>
#include <QStringList>
#include <cstdint>

class QListWidget;

namespace morvane::utility {

class EventLogPage : public Page {
    Q_OBJECT
public:
    // Its controls.
    enum Id {
        kEventList = 1031,
    };
    static constexpr int kMaxLines = 100;

    EventLogPage(const PageServices& services, QWidget* parent = nullptr);

    // Showing the page only makes it visible: it has no load.
    void OnSelected() override {}

    QListWidget& EventList() const;

    // Appends `lines` as one step, dropping the oldest beyond kMaxLines; the newest
    // becomes the current line, in view.
    void AddLines(const QStringList& lines);

private:
    void OnSystemAlarm(uint8_t flags, const QDateTime& at);  // one line per known flag, in bit order
    void OnSleepKey(const QDateTime& at);
    void OnSuspendAnswered(bool suspended, const QDateTime& at);  // a line, or "Suspend Failed!!!"
};

}  // namespace morvane::utility
