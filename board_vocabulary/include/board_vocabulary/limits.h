// The ranges the board accepts for the settings that are numbers.
#pragma once

#include "board_vocabulary/coded_names.h"

namespace morvane::vocabulary {

inline constexpr Range kWatchdogTimeoutSeconds{3, 255};
// The RTC clock and the wake-up alarm: a time of day, no date.
inline constexpr Range kHours{0, 23};
inline constexpr Range kMinutes{0, 59};
inline constexpr Range kSeconds{0, 59};

}  // namespace morvane::vocabulary
