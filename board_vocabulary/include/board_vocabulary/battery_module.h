// The external battery module (the Pellix): its states, power modes, voltage thresholds,
// delay times, outputs and event bits.
#pragma once

#include "board_vocabulary/coded_names.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace morvane::vocabulary {

// ExBat_GetBackupBatteryStatus's codes.
inline constexpr std::array<std::string_view, 6> kBatteryStates{"N/A",           "Charge Finish", "Charge Now",
                                                                "Discharge Now", "Charge Stop",   "Idle"};

// ExBat_GetPowerType's codes: the vehicle's system voltage.
inline constexpr std::array<int32_t, 2> kBatteryPowerModeVolts{12, 24};

// ExBat_GetPowerRange's codes: the high and low thresholds of the input voltage, in a
// 12 V and in a 24 V vehicle.
struct ThresholdRange {
    int32_t high_12v_mv;
    int32_t low_12v_mv;
    int32_t high_24v_mv;
    int32_t low_24v_mv;
};
inline constexpr std::array<ThresholdRange, 2> kBatteryThresholdRanges{{
    {12500, 11500, 25000, 23000},
    {13000, 12000, 26000, 24000},
}};

// The delay codes 0 to 5 (ExBat_GetDelayTimeStatus, ExBat_SetDelayTimeControl): how long
// the module runs the computer once the input power is lost, in seconds.
inline constexpr std::array<int32_t, 6> kBatteryDelaySeconds{300, 600, 900, 1200, 1800, 2700};
static_assert(Ascending(kBatteryDelaySeconds));

inline constexpr int32_t kBatteryOutputs = 2;  // MDO 1 and 2 (ExBat_GetMDOStatus)

// The bits of a battery event (BatteryCallback).
inline constexpr std::array<EventBit, 4> kBatteryEventBits{{
    {0x01, "Low Backup Battery", "low_backup_battery"},
    {0x02, "Over Temperature", "over_temperature"},
    {0x04, "Under Temperature", "under_temperature"},
    {0x08, "Vin Lost", "vin_lost"},
}};

}  // namespace morvane::vocabulary
