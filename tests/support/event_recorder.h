// What the registered event callbacks saw. Callbacks are plain function pointers, so the
// record is one process-wide object with free functions to register.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace morvane::test {

struct EventRecord {
    std::mutex mutex;
    std::condition_variable changed;
    int keys = 0;
    std::vector<uint8_t> alarms;
    std::vector<uint8_t> battery;

    void Clear() {
        std::lock_guard lock(mutex);
        keys = 0;
        alarms.clear();
        battery.clear();
    }
    // Waits until `done(record)` holds; false when `limit` passed first.
    template <class Predicate>
    bool WaitUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(3)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return done(*this); });
    }
};

inline EventRecord g_seen;

inline void CountKey() {
    std::lock_guard lock(g_seen.mutex);
    ++g_seen.keys;
    g_seen.changed.notify_all();
}
inline void RecordAlarm(uint8_t flags) {
    std::lock_guard lock(g_seen.mutex);
    g_seen.alarms.push_back(flags);
    g_seen.changed.notify_all();
}
inline void RecordBattery(uint8_t value) {
    std::lock_guard lock(g_seen.mutex);
    g_seen.battery.push_back(value);
    g_seen.changed.notify_all();
}

}  // namespace morvane::test
