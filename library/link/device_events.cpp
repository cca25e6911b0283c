/*
 * Sorts unsolicited frames into sleep key, system alarm and battery events, and delivers each kind
 * on its own thread. OnUnsolicitedFrame posts a one-byte value to that kind's Courier, whose ring
 * passes it to the thread in Run, which calls the registered handler with no lock held. Each
 * Courier's mutex guards its ring, flags and thread handle, while the handlers are atomics shared
 * by setters, poster and delivery threads. Events may be posted before StartDelivery; they wait in
 * the ring until a thread runs.
 */
#include "device_events.h"

#include "inner_frame.h"
#include "never_destroyed.h"
#include "trace.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace morvane::link {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<KeyHandler> g_key{nullptr};
std::atomic<ValueHandler> g_alarm{nullptr};
std::atomic<ValueHandler> g_battery{nullptr};

// Each re-reads the registered handler as its event's turn comes.
void CallKey(uint8_t) {
    // Loaded once into a local, so a handler cleared between the test and the call cannot turn
    // into a call through null.
    if (const KeyHandler handler = g_key.load()) handler();
}
void CallAlarm(uint8_t flags) {
    if (const ValueHandler handler = g_alarm.load()) handler(flags);
}
void CallBattery(uint8_t value) {
    if (const ValueHandler handler = g_battery.load()) handler(value);
}

// One kind of event: the events waiting for its handler, oldest first, in a ring of
// fixed size (nothing is allocated per event), and the thread that delivers them.
class Courier {
public:
    Courier(void (*deliver)(uint8_t), const char* dropped_note) : deliver_(deliver), dropped_note_(dropped_note) {}

    // The receive thread's: queues one event, dropping the oldest waiting when full.
    void Post(uint8_t value) {
        bool dropped = false;
        {
            std::lock_guard lock(mutex_);
            if (count_ == ring_.size()) {
                // With 1024 slots full and head_ at 5, head_ moves to 6 and count_ to 1023; the
                // new value then goes to (6 + 1023) % 1024 = 5, the slot just given up.
                head_ = (head_ + 1) % ring_.size();
                --count_;
                ++dropped_;
                dropped = true;
            }
            ring_[(head_ + count_) % ring_.size()] = value;
            ++count_;
        }
        wake_.notify_one();
        // Traced after the lock is released, so that tracing does not hold up the delivery thread.
        if (dropped) TraceBytes("rx", {}, dropped_note_);
    }

    void Start() {
        std::lock_guard lock(mutex_);
        if (running_) return;
        stopping_ = false;
        // The new thread's first act is to take mutex_, so it cannot look at the flags before
        // running_ is set below.
        thread_ = std::thread([this] { Run(); });  // may throw: then it is not running
        running_ = true;
    }

    // Needs both conditions: Run takes an event off the ring before calling its handler, so an
    // empty ring alone does not mean the handler has returned.
    bool WaitIdle(Clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        return idle_.wait_until(lock, deadline, [this] { return count_ == 0 && !busy_; });
    }

    // Waiting events are discarded at once; only a handler already running gets until `deadline`.
    void Stop(Clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        count_ = 0;
        wake_.notify_one();
        // A handler may itself have led here. Its thread would then wait for its own end, so it is
        // detached without waiting.
        const bool self = thread_.get_id() == std::this_thread::get_id();
        const bool ended = !self && idle_.wait_until(lock, deadline, [this] { return !running_; });
        // Moved out under the lock, which leaves thread_ empty, and joined or detached after the
        // lock is let go. A courier that was never started has nothing to join and returns below.
        std::thread thread = std::move(thread_);
        lock.unlock();
        if (!thread.joinable()) return;
        if (ended) {
            thread.join();
        } else {
            thread.detach();
        }
    }

    uint32_t Dropped() {
        std::lock_guard lock(mutex_);
        return dropped_;
    }

    void LockForFork() { mutex_.lock(); }
    void UnlockAfterFork() { mutex_.unlock(); }
    // Only the forking thread is left, and it holds mutex_ (LockForFork).
    void ResetInChild() {
        // Built over the old objects without destroying them: their copied state may still record
        // the parent's waiting thread, and destroying a joinable std::thread would end the
        // process. The count in dropped_ carries over from the parent.
        new (&wake_) std::condition_variable;
        new (&idle_) std::condition_variable;
        new (&thread_) std::thread;  // the parent's thread: its handle is dropped, never joined
        head_ = count_ = 0;
        busy_ = stopping_ = running_ = false;
        mutex_.unlock();
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || count_ > 0; });
            // Tested before the ring is read, so an event posted after Stop is not delivered by
            // this thread.
            if (stopping_) break;
            const uint8_t value = ring_[head_];
            head_ = (head_ + 1) % ring_.size();
            --count_;
            busy_ = true;
            // Released while the handler runs, so that Post can go on queueing and a slow handler
            // does not block the receive thread.
            lock.unlock();
            deliver_(value);
            lock.lock();
            busy_ = false;
            // Idle is announced only when no further event came in during the handler's run.
            if (count_ == 0) idle_.notify_all();
        }
        running_ = false;
        idle_.notify_all();
    }

    void (*const deliver_)(uint8_t);
    const char* const dropped_note_;
    std::mutex mutex_;              // guards everything below
    std::condition_variable wake_;  // an event waits, or stopping_
    std::condition_variable idle_;  // nothing waits and nothing runs, or the thread ended
    std::array<uint8_t, kEventQueueLimit> ring_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    bool busy_ = false;  // a handler runs
    bool stopping_ = false;
    bool running_ = false;  // the thread has not ended
    uint32_t dropped_ = 0;
    std::thread thread_;
};

struct Couriers {
    Courier key{CallKey, "dropped: the oldest sleep key event waiting"};
    Courier alarm{CallAlarm, "dropped: the oldest system alarm waiting"};
    Courier battery{CallBattery, "dropped: the oldest battery event waiting"};
    std::array<Courier*, 3> all{&key, &alarm, &battery};
};

Couriers& Deliveries() {
    return NeverDestroyed<Couriers>();  // outlives every delivery thread
}

// Without a handler the event is not queued at all, so a handler registered later does not receive
// old events.
template <class Handler>
void Post(const std::atomic<Handler>& registered, Courier& courier, uint8_t value = 0) {
    if (registered.load() != nullptr) courier.Post(value);
}

}  // namespace

void SetKeyHandler(KeyHandler handler) { g_key.store(handler); }
void SetSystemAlarmHandler(ValueHandler handler) { g_alarm.store(handler); }
void SetBatteryHandler(ValueHandler handler) { g_battery.store(handler); }

void StartDelivery() {
    for (Courier* courier : Deliveries().all) courier->Start();
}

// A handler that calls this waits for itself: its own busy_ stays set until it returns, so the
// result is false once `limit` has passed.
bool WaitForCallbacks(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    bool idle = true;
    // WaitIdle stands first in the expression so that each courier is still checked after an
    // earlier one has timed out.
    for (Courier* courier : Deliveries().all) idle = courier->WaitIdle(deadline) && idle;
    return idle;
}

void StopDelivery(std::chrono::milliseconds limit) {
    // One deadline for all three: with a limit of 3000 ms, a key handler that takes 2000 leaves
    // 1000 for the others.
    const auto deadline = Clock::now() + limit;
    for (Courier* courier : Deliveries().all) courier->Stop(deadline);
}

// Each count is read under its own lock, so the three need not belong to the same instant.
DroppedEvents DroppedCounts() {
    Couriers& couriers = Deliveries();
    return {couriers.key.Dropped(), couriers.alarm.Dropped(), couriers.battery.Dropped()};
}

// Must be followed by UnlockDeliveryAfterFork in the parent and ResetDeliveryInChild in the child,
// both of which release these locks.
void LockDeliveryForFork() {
    for (Courier* courier : Deliveries().all) courier->LockForFork();
}

void UnlockDeliveryAfterFork() {
    for (Courier* courier : Deliveries().all) courier->UnlockAfterFork();
}

void ResetDeliveryInChild() {
    for (Courier* courier : Deliveries().all) courier->ResetInChild();
}

void OnUnsolicitedFrame(const wire::DecodedFrame& frame) {
    using namespace wire;
    Couriers& couriers = Deliveries();
    if (frame.target == TARGET_MCU && frame.kind == KIND_EVENT) {
        // Key and alarm events carry exactly one byte, which is read below; other sizes are
        // dropped.
        if (frame.payload.size() != 1) return;
        if (frame.command == EVENT_KEY && frame.payload[0] == KEY_SLEEP) {
            Post(g_key, couriers.key);
        } else if (frame.command == EVENT_SYSTEM_ALARM) {
            Post(g_alarm, couriers.alarm, frame.payload[0]);
        }
    } else if (frame.target == TARGET_EXBAT && frame.kind == KIND_TUNNEL && IsBatteryEvent(frame.payload)) {
        DecodedFrame event;
        // The inner frame starts behind the tunnel's leading bytes and is decoded on its own;
        // unless that succeeds, the event is dropped.
        if (ParseInnerFrame(frame.payload.subspan(kTunnelLeadingBytes), event) == Decoded::kFrame) {
            Post(g_battery, couriers.battery, event.payload[0]);
        }
    }
}

}  // namespace morvane::link
