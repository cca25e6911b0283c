#include "device_events.h"

#include "frame_handlers.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <span>
#include <thread>

namespace morvane::link {
namespace {

std::atomic<KeyCallback> g_key{nullptr};
std::atomic<SystemAlarmCallback> g_alarm{nullptr};
std::atomic<BatteryCallback> g_battery{nullptr};

// Callback threads still running, so that unloading can wait for them.
struct InFlight {
    std::mutex mutex;
    std::condition_variable idle;
    int count = 0;
};

InFlight& Callbacks() {
    static InFlight* const in_flight = new InFlight;  // outlives every callback thread
    return *in_flight;
}

// Starts a detached thread that re-reads the registered pointer and calls it. When the
// thread cannot be started (no thread or no memory for it) the event is lost. Nothing
// here waits for the callback: it may be blocked on the very thread that is calling
// Disconnect.
template <class Callback, class... Value>
void Deliver(const std::atomic<Callback>& registered, Value... value) {
    if (registered.load() == nullptr) return;
    InFlight& in_flight = Callbacks();
    {
        std::lock_guard lock(in_flight.mutex);
        ++in_flight.count;
    }
    const auto finished = [&in_flight] {
        std::lock_guard lock(in_flight.mutex);
        if (--in_flight.count == 0) in_flight.idle.notify_all();
    };
    try {
        std::thread([&registered, finished, value...] {
            if (const Callback callback = registered.load()) callback(value...);
            finished();
        }).detach();
    } catch (const std::exception&) {
        finished();
    }
}

}  // namespace

void SetKeyCallback(KeyCallback callback) { g_key.store(callback); }
void SetSystemAlarmCallback(SystemAlarmCallback callback) { g_alarm.store(callback); }
void SetBatteryCallback(BatteryCallback callback) { g_battery.store(callback); }

void DeliverBatteryEvent(uint8_t value) { Deliver(g_battery, value); }

bool WaitForCallbacks(std::chrono::milliseconds limit) {
    InFlight& in_flight = Callbacks();
    std::unique_lock lock(in_flight.mutex);
    return in_flight.idle.wait_for(lock, limit, [&] { return in_flight.count == 0; });
}

// Key events pass on the sleep key only; alarm flags pass whatever their value.
void OnDeviceEvent(uint8_t command, std::span<const uint8_t> payload) {
    if (payload.size() != 1) return;
    if (command == EVENT_KEY && payload[0] == KEY_SLEEP) {
        Deliver(g_key);
    } else if (command == EVENT_SYSTEM_ALARM) {
        Deliver(g_alarm, payload[0]);
    }
}

}  // namespace morvane::link
