// Unsolicited events: the registered handlers and their delivery, each on a thread of
// its own so that a handler may call any export. The receive loop hands this sink every
// frame that answers no pending request.
#pragma once

#include "frame_codec.h"

#include <chrono>
#include <cstdint>

namespace morvane::link {

using KeyHandler = void (*)();
using ValueHandler = void (*)(uint8_t value);

// Any time, any thread; null stops that kind of delivery.
void SetKeyHandler(KeyHandler handler);
void SetSystemAlarmHandler(ValueHandler handler);
void SetBatteryHandler(ValueHandler handler);

// The sleep key (other key values are dropped), a system alarm with whatever flags, and
// a battery event through the tunnel whose inner CRC holds. Anything else is dropped.
void OnUnsolicitedFrame(const wire::DecodedFrame& frame);

// Waits until no handler thread is running, at most `limit`; true when none is left.
bool WaitForCallbacks(std::chrono::milliseconds limit);

}  // namespace morvane::link
