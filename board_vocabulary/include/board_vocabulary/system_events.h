// The MCU's events: the sleep key (no value) and the system alarm's bits
// (SystemAlarmCallback).
#pragma once

#include "board_vocabulary/coded_names.h"

#include <array>

namespace morvane::vocabulary {

inline constexpr std::array<EventBit, 5> kSystemAlarmBits{{
    {0x01, "Over voltage", "over_voltage"},
    {0x02, "Lower voltage", "lower_voltage"},
    {0x04, "Over temperature", "over_temperature"},
    {0x08, "Lower temperature", "lower_temperature"},
    {0x10, "Fan error", "fan_error"},
}};

}  // namespace morvane::vocabulary
