// The board's events on their way to the pages. The library calls back on a thread of
// its own for each event; the router reads the clock there, hands the event to the UI
// thread in one piece and waits until the pages have taken it, so that one event's
// lines never mix with another's. The sleep key's suspend is requested from the event
// thread, between the key and its outcome. Owned by the application; closing it (the
// program is ending) releases every waiting event thread and refuses later events.
#pragma once

#include <QDateTime>
#include <QObject>
#include <cstdint>
#include <functional>

namespace morvane::utility {

class EventRouter : public QObject {
    Q_OBJECT
public:
    EventRouter();
    ~EventRouter() override;  // closes

    // Registers the library's callbacks, which are the three functions below; once per
    // program, from any thread.
    static void RegisterWithLibrary();

    // The events, as the library delivers them: on any thread but the UI thread, each
    // returning when the pages have taken the event (at once once closed).
    static void SystemAlarm(uint8_t flags);
    static void SleepKey();  // the key, then a suspend request and its outcome
    static void BatteryEvent(uint8_t value);

    // Runs `work` on the UI thread and waits until it is done (at once on the UI thread
    // itself). False when closed or without a router, in which case `work` does not run.
    static bool HandOver(const std::function<void()>& work);

    // Releases every waiting event thread and refuses later hand-overs; idempotent, any
    // thread, from exit() too.
    static void Close();

signals:
    // On the UI thread; `at` is the moment the event thread took the event.
    void SystemAlarmRaised(uint8_t flags, const QDateTime& at);
    void SleepKeyPressed(const QDateTime& at);
    // The suspend request's outcome, `at` the moment it came back.
    void SuspendAnswered(bool suspended, const QDateTime& at);
    void BatteryEventRaised(uint8_t value);
};

}  // namespace morvane::utility
