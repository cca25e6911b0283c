// Unsolicited events: the registered handlers and their delivery. Each kind of event has
// a delivery thread of its own, made by the first Connect, which calls that kind's
// handler one event at a time in the order the events came, so that a handler may call
// any export and a slow one holds up only its own kind. The receive loop hands this sink
// every frame that answers no pending request; it never waits for a handler.
#pragma once

#include "frame_codec.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace morvane::link {

using KeyHandler = void (*)();
using ValueHandler = void (*)(uint8_t value);

// Any time, any thread; null stops that kind of delivery.
void SetKeyHandler(KeyHandler handler);
void SetSystemAlarmHandler(ValueHandler handler);
void SetBatteryHandler(ValueHandler handler);

// How many events of one kind may wait for their handler; beyond it the oldest waiting
// one is dropped and counted.
inline constexpr std::size_t kEventQueueLimit = 1024;

// The sleep key (other key values are dropped), a system alarm with whatever flags, and
// a battery event through the tunnel whose inner CRC holds. Anything else is dropped.
void OnUnsolicitedFrame(const wire::DecodedFrame& frame);

// Starts the delivery threads that are not running; throws std::system_error when one
// cannot be started.
void StartDelivery();

// Waits until no event waits for its handler and no handler runs, at most `limit`; true
// when so.
bool WaitForCallbacks(std::chrono::milliseconds limit);

// At unload: drops the events still waiting, gives running handlers `limit` to return and
// ends the delivery threads (a thread whose handler has not returned is left to finish
// on its own).
void StopDelivery(std::chrono::milliseconds limit);

// Events dropped since the library was loaded because their kind's queue was full.
struct DroppedEvents {
    uint32_t keys = 0;
    uint32_t alarms = 0;
    uint32_t battery = 0;
};
DroppedEvents DroppedCounts();

// Around fork (fork_safety.cpp): the queues' locks are held across it; the child has
// no delivery thread and no waiting event, and its next Connect starts the threads anew.
void LockDeliveryForFork();
void UnlockDeliveryAfterFork();
void ResetDeliveryInChild();

}  // namespace morvane::link
