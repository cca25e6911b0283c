// The "System Event" page: a time-stamped log of the board's system alarms and of the
// sleep key, which puts the computer to sleep. It reads nothing from the board; its
// handlers add lines from the library's event threads, whichever page is shown.
#pragma once

#include "page.h"

#include <QString>
#include <atomic>
#include <cstdint>

class QListWidget;

namespace morvane::utility {

class CDialogConfigTab7 : public Page {
    Q_OBJECT
public:
    static constexpr int kEventList = 1031;
    static constexpr int kMaxLines = 100;

    explicit CDialogConfigTab7(QWidget* parent = nullptr);
    ~CDialogConfigTab7() override;

    QListWidget& EventList() const;

    // The library's handlers, on its event threads.
    static void OnSystemAlarm(uint8_t flags);  // one line per known flag, in bit order
    static void OnSleepKey();                  // logs the key, then requests the suspend

    // Stamps `text` with the local time on the calling thread, then appends the line on
    // the UI thread (dropping the oldest beyond kMaxLines) and waits until it is there.
    static void AddEventLine(const QString& text);

private:
    void Append(const QString& line);
};

// The one System Event page, as the handlers reach it; null while there is none.
extern std::atomic<CDialogConfigTab7*> g_pSystemEventPage;

}  // namespace morvane::utility
