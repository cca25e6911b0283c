/*
 * A worker thread sleeps until the earliest task in a time-ordered map is due; At and Stop change
 * the map under the mutex, then wake the worker to look again.
 */
#include "timer_queue.h"

namespace morvane::sim {

// The thread starts here, so thread_ must stay the last member declared.
TimerQueue::TimerQueue() : thread_([this] { Run(); }) {}

TimerQueue::~TimerQueue() { Stop(); }

void TimerQueue::At(Clock::time_point when, std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        tasks_.emplace(when, std::move(task));
    }
    changed_.notify_one();
}

void TimerQueue::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        tasks_.clear();
    }
    changed_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void TimerQueue::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (tasks_.empty()) {
            changed_.wait(lock);
            continue;
        }
        const auto due = tasks_.begin()->first;
        if (Clock::now() < due) {
            changed_.wait_until(lock, due);
            continue;
        }
        auto task = std::move(tasks_.begin()->second);
        tasks_.erase(tasks_.begin());
        // Released so that the task itself can call At without deadlock.
        lock.unlock();
        task();
        lock.lock();
    }
}

}  // namespace morvane::sim
