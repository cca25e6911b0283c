// The computer's power supervision: the power-input types, the low-battery protection
// levels with their voltages, and the delayed power-off and power-on times.
#pragma once

#include "board_vocabulary/coded_names.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace morvane::vocabulary {

// GetPowerType's codes.
inline constexpr std::array<std::string_view, 4> kPowerTypes{"9~36V(default)", "Reserved(9~36)", "24V", "12V"};

// A low-battery protection level: the input voltages at which the computer starts up and
// shuts down, in a 12 V and in a 24 V vehicle.
struct ProtectionLevel {
    int32_t startup_12v_mv;
    int32_t shutdown_12v_mv;
    int32_t startup_24v_mv;
    int32_t shutdown_24v_mv;
};
// Levels 0 to 3 (SetStartupShutdownOption, GetStartupShutdownOption).
inline constexpr std::array<ProtectionLevel, 4> kProtectionLevels{{
    {11500, 10500, 23000, 21000},
    {12000, 11000, 24000, 22000},
    {12500, 11000, 25000, 22000},
    {12500, 11500, 25000, 23000},
}};

// The delay codes 0 to 7 of GetDelayTimeOption and SetDelayTimeOption, in seconds.
inline constexpr std::array<int32_t, 8> kPowerOffDelaySeconds{20, 60, 300, 600, 1800, 3600, 21600, 64800};
inline constexpr std::array<int32_t, 8> kPowerOnDelaySeconds{10, 30, 60, 300, 600, 900, 1800, 3600};

static_assert(Ascending(kPowerOffDelaySeconds) && Ascending(kPowerOnDelaySeconds));

}  // namespace morvane::vocabulary
