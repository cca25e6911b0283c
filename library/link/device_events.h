// Unsolicited events: the registered callbacks and their delivery, each on a thread
// of its own so that a callback may call any export.
#pragma once

#include "Morvane.h"

#include <chrono>
#include <cstdint>

namespace morvane::link {

inline constexpr uint8_t EVENT_KEY = 0x01;
inline constexpr uint8_t EVENT_SYSTEM_ALARM = 0x03;
inline constexpr uint8_t KEY_SLEEP = 0x81;

void SetKeyCallback(KeyCallback callback);
void SetSystemAlarmCallback(SystemAlarmCallback callback);
void SetBatteryCallback(BatteryCallback callback);

// Hands a battery event's value to the registered battery callback, if any.
void DeliverBatteryEvent(uint8_t value);

// Waits until no callback thread is running, at most `limit`; true when none is left.
bool WaitForCallbacks(std::chrono::milliseconds limit);

}  // namespace morvane::link
