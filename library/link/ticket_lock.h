// A lock that is taken in the order it was asked for: each asker draws a ticket and waits
// until its number is served, so that a thread that has just let go cannot take the lock
// again ahead of those already waiting. Each unlock wakes only the holder of the next
// ticket (and, in the rare case of more waiters than kSlots, those sharing its slot),
// not every waiter. Not recursive.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace morvane::link {

class TicketLock {
public:
    void lock() {
        std::unique_lock guard(mutex_);
        const uint64_t mine = next_++;
        turn_[mine % kSlots].wait(guard, [&] { return serving_ == mine; });
    }
    void unlock() {
        uint64_t next = 0;
        {
            std::lock_guard guard(mutex_);
            next = ++serving_;
            if (next == next_) return;  // nobody waits
        }
        turn_[next % kSlots].notify_all();
    }

    // Around fork: the parent holds the inner lock across it; the child, whose other
    // threads (and with them every ticket drawn) are gone, starts afresh.
    void LockForFork() { mutex_.lock(); }
    void UnlockAfterFork() { mutex_.unlock(); }
    void ResetInChild();

private:
    static constexpr std::size_t kSlots = 16;
    std::mutex mutex_;                                  // guards what follows, never held while the lock is waited for
    std::array<std::condition_variable, kSlots> turn_;  // ticket t waits in turn_[t % kSlots]
    uint64_t next_ = 0;                                 // the next ticket drawn
    uint64_t serving_ = 0;                              // the ticket whose holder has the lock
};

}  // namespace morvane::link
