// The names of the board's codes, index n naming code n: shown by the reading commands
// and, in lower case without blanks, typed to the setting commands ("1 min" as 1min).
// An empty name is a code the board does not define.
#pragma once

#include <array>
#include <string_view>

namespace morvane::cli::vocabulary {

inline constexpr std::array<std::string_view, 2> kOnOff{"off", "on"};
inline constexpr std::array<std::string_view, 2> kLowHigh{"low", "high"};

// The mini-PCIe slot CN9.
inline constexpr std::array<std::string_view, 2> kPcieModes{"SATA", "PCIE"};
inline constexpr std::array<std::string_view, 4> kPowerTypes{"9~36V(default)", "Reserved(9~36)", "24V", "12V"};
// Start-up and shut-down voltages of the low-battery protection levels.
inline constexpr std::array<std::string_view, 4> kProtectionLevels{
    "level 0: start-up 11.5 V, shut-down 10.5 V (24 V system: 23.0 V, 21.0 V)",
    "level 1: start-up 12.0 V, shut-down 11.0 V (24 V system: 24.0 V, 22.0 V)",
    "level 2: start-up 12.5 V, shut-down 11.0 V (24 V system: 25.0 V, 22.0 V)",
    "level 3: start-up 12.5 V, shut-down 11.5 V (24 V system: 25.0 V, 23.0 V)"};
inline constexpr std::array<std::string_view, 8> kPowerOffDelays{"20 s",  "1 min", "5 min", "10 min",
                                                                 "30 min", "1 h",  "6 h",   "18 h"};
inline constexpr std::array<std::string_view, 8> kPowerOnDelays{"10 s",  "30 s",   "1 min",  "5 min",
                                                                "10 min", "15 min", "30 min", "1 h"};

// PoE link record: detection (bits 0-2) and classification (bits 4-6) of a port.
inline constexpr std::array<std::string_view, 8> kPoeDetections{
    "Unknown", "Short", "Cpd too high", "RSIG too low", "Good", "RSIG too high", "Open Circuit", ""};
inline constexpr std::array<std::string_view, 8> kPoeClasses{
    "Unknown", "Class 1", "Class 2", "Class 3", "Class 4", "", "Class 0", "Over-Current"};
inline constexpr std::array<std::string_view, 2> kPoePower{"power off", "power on"};

// The battery module.
inline constexpr std::array<std::string_view, 6> kBatteryStates{"N/A",         "Charge Finish", "Charge Now",
                                                                "Discharge Now", "Charge Stop", "Idle"};
inline constexpr std::array<std::string_view, 2> kBatteryPowerModes{"12 V", "24 V"};
inline constexpr std::array<std::string_view, 2> kBatteryThresholds{
    "high 12.5 V, low 11.5 V (24 V system: 25.0 V, 23.0 V)",
    "high 13.0 V, low 12.0 V (24 V system: 26.0 V, 24.0 V)"};
inline constexpr std::array<std::string_view, 6> kBatteryDelays{"5 min",  "10 min", "15 min",
                                                                "20 min", "30 min", "45 min"};

}  // namespace morvane::cli::vocabulary
