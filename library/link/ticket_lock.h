// A lock that is taken in the order it was asked for: each asker draws a ticket and waits
// until its number is served, so that a thread that has just let go cannot take the lock
// again ahead of those already waiting. Not recursive.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace morvane::link {

class TicketLock {
public:
    void lock() {
        std::unique_lock guard(mutex_);
        const uint64_t mine = next_++;
        turn_.wait(guard, [&] { return serving_ == mine; });
    }
    void unlock() {
        {
            std::lock_guard guard(mutex_);
            ++serving_;
        }
        turn_.notify_all();
    }

    // Around fork: the parent holds the inner lock across it; the child, whose other
    // threads (and with them every ticket drawn) are gone, starts afresh.
    void LockForFork() { mutex_.lock(); }
    void UnlockAfterFork() { mutex_.unlock(); }
    void ResetInChild();

private:
    std::mutex mutex_;  // guards what follows, never held while the lock is waited for
    std::condition_variable turn_;
    uint64_t next_ = 0;     // the next ticket drawn
    uint64_t serving_ = 0;  // the ticket whose holder has the lock
};

}  // namespace morvane::link
