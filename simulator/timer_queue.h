// One thread that runs tasks at the time they are due, in order: the board's delayed
// replies, its clock tick and anything that must not run on the line's reader thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace morvane::sim {

class TimerQueue {
public:
    using Clock = std::chrono::steady_clock;

    TimerQueue();
    ~TimerQueue();  // stops; tasks not yet due are dropped
    TimerQueue(const TimerQueue&) = delete;
    TimerQueue& operator=(const TimerQueue&) = delete;

    void At(Clock::time_point when, std::function<void()> task);
    void After(Clock::duration delay, std::function<void()> task) { At(Clock::now() + delay, std::move(task)); }
    // Stops and joins the thread. Must not be called from a task.
    void Stop();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<Clock::time_point, std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace morvane::sim
