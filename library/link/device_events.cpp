#include "device_events.h"

#include "inner_frame.h"
#include "never_destroyed.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <span>
#include <thread>

namespace morvane::link {
namespace {

std::atomic<KeyHandler> g_key{nullptr};
std::atomic<ValueHandler> g_alarm{nullptr};
std::atomic<ValueHandler> g_battery{nullptr};

// Callback threads still running, so that unloading can wait for them.
struct InFlight {
    std::mutex mutex;
    std::condition_variable idle;
    int count = 0;
};

InFlight& Callbacks() {
    return NeverDestroyed<InFlight>();  // outlives every callback thread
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

void SetKeyHandler(KeyHandler handler) { g_key.store(handler); }
void SetSystemAlarmHandler(ValueHandler handler) { g_alarm.store(handler); }
void SetBatteryHandler(ValueHandler handler) { g_battery.store(handler); }

bool WaitForCallbacks(std::chrono::milliseconds limit) {
    InFlight& in_flight = Callbacks();
    std::unique_lock lock(in_flight.mutex);
    return in_flight.idle.wait_for(lock, limit, [&] { return in_flight.count == 0; });
}

void OnUnsolicitedFrame(const wire::DecodedFrame& frame) {
    using namespace wire;
    if (frame.target == TARGET_MCU && frame.kind == KIND_EVENT) {
        if (frame.payload.size() != 1) return;
        if (frame.command == EVENT_KEY && frame.payload[0] == KEY_SLEEP) {
            Deliver(g_key);
        } else if (frame.command == EVENT_SYSTEM_ALARM) {
            Deliver(g_alarm, frame.payload[0]);
        }
    } else if (frame.target == TARGET_EXBAT && frame.kind == KIND_TUNNEL && IsBatteryEvent(frame.payload)) {
        DecodedFrame event;
        if (ParseInnerFrame(frame.payload.subspan(kTunnelLeadingBytes), event) == Decoded::kFrame) {
            Deliver(g_battery, event.payload[0]);
        }
    }
}

}  // namespace morvane::link
