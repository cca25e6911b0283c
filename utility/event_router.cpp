#include "event_router.h"

#include "Morvane.h"
#include "system_suspend.h"

#include <QMetaObject>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace morvane::utility {
namespace {

// What the library's callbacks reach: the router and the hand-over's state. Never
// destroyed, so that exit() can close it while event threads still wait on it.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = true;             // until a router exists
    EventRouter* router = nullptr;  // set and cleared on the UI thread
};

Shared& State() {
    static Shared* const shared = new Shared;
    return *shared;
}

// Emits one of the router's signals on the UI thread, if there still is a router.
bool Emit(std::function<void(EventRouter&)> raise) {
    return EventRouter::HandOver([raise = std::move(raise)] {
        EventRouter* router = nullptr;
        {
            std::lock_guard lock(State().mutex);
            router = State().router;
        }
        if (router != nullptr) raise(*router);
    });
}

}  // namespace

EventRouter::EventRouter() {
    std::lock_guard lock(State().mutex);
    State().router = this;
    State().closed = false;
}

EventRouter::~EventRouter() {
    Close();
    std::lock_guard lock(State().mutex);
    if (State().router == this) State().router = nullptr;
}

void EventRouter::RegisterWithLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterSystemAlarmCallBackFunction(&EventRouter::SystemAlarm);
        RegisterKeyCallBackFunction(&EventRouter::SleepKey);
        ExBat_RegisterBatteryCallBackFunction(&EventRouter::BatteryEvent);
    });
}

void EventRouter::SystemAlarm(uint8_t flags) {
    const QDateTime at = QDateTime::currentDateTime();
    Emit([flags, at](EventRouter& router) { emit router.SystemAlarmRaised(flags, at); });
}

void EventRouter::SleepKey() {
    const QDateTime pressed = QDateTime::currentDateTime();
    if (!Emit([pressed](EventRouter& router) { emit router.SleepKeyPressed(pressed); })) return;
    const bool suspended = RequestSystemSuspend();
    const QDateTime answered = QDateTime::currentDateTime();
    Emit([suspended, answered](EventRouter& router) { emit router.SuspendAnswered(suspended, answered); });
}

void EventRouter::BatteryEvent(uint8_t value) {
    Emit([value](EventRouter& router) { emit router.BatteryEventRaised(value); });
}

bool EventRouter::HandOver(const std::function<void()>& work) {
    Shared& shared = State();
    std::unique_lock lock(shared.mutex);
    if (shared.closed || shared.router == nullptr) return false;
    if (QThread::currentThread() == shared.router->thread()) {
        lock.unlock();
        work();
        return true;
    }
    // A queued call, not a blocking one, so that closing can release the waiting thread
    // when the UI thread stops serving (the work holds copies, nothing of this thread's).
    const auto done = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        shared.router,
        [&shared, work, done] {
            {
                std::lock_guard check(shared.mutex);
                if (shared.closed) return;
            }
            work();
            std::lock_guard finished(shared.mutex);
            *done = true;
            shared.changed.notify_all();
        },
        Qt::QueuedConnection);
    shared.changed.wait(lock, [&] { return *done || shared.closed; });
    return *done;
}

void EventRouter::Close() {
    Shared& shared = State();
    std::lock_guard lock(shared.mutex);
    shared.closed = true;
    shared.changed.notify_all();
}

}  // namespace morvane::utility
