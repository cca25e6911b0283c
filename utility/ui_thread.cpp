/*
 * Queues a call to the application's thread and sleeps on a condition variable until that call
 * sets its own flag or the closed flag goes up; one mutex guards both flags.
 */
#include "ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace morvane::utility {
namespace {

std::mutex mutex;
std::condition_variable changed;
bool closed = false;

}  // namespace

bool RunOnUiThread(const std::function<void()>& work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return false;
    // Queuing to oneself and then waiting would never end, so here the work is called directly.
    if (QThread::currentThread() == app->thread()) {
        work();
        return true;
    }
    auto done = std::make_shared<bool>(false);
    {
        std::lock_guard lock(mutex);
        if (closed) return false;
    }
    // A queued call, not a blocking one: a closing UI thread can still release us.
    QMetaObject::invokeMethod(app, [work, done] {
        // Runs before the mutex is taken, so the work may itself call these functions without a
        // deadlock.
        work();
        std::lock_guard lock(mutex);
        *done = true;
        changed.notify_all();
    }, Qt::QueuedConnection);
    std::unique_lock lock(mutex);
    // The condition is tested before sleeping, so a finish or a close that came after the check
    // above is not missed.
    changed.wait(lock, [&] { return *done || closed; });
    return *done;
}

void CloseUiThread() {
    std::lock_guard lock(mutex);
    closed = true;
    changed.notify_all();
}

}  // namespace morvane::utility
