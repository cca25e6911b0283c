// The board's switches and lines: how many there are of each, and what their values mean.
// A switch (a radio module, USB, the watchdog, Wake-on-LAN, the external 12 V output,
// the RTC wake-up, an LED) is 0 off and 1 on.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace morvane::vocabulary {

inline constexpr int32_t kDigitalOutputs = 4;  // GPO 1 to 4 (the MDO exports)
inline constexpr int32_t kDigitalInputs = 4;   // GPI 1 to 4 (the MDI export)
inline constexpr int32_t kProgrammableLeds = 4;
inline constexpr int32_t kUsbSwitches = 3;
inline constexpr int32_t kWwanModules = 2;
inline constexpr int32_t kWifiModules = 2;  // the further two WiFi flags have no name

// A digital input's or output's level: 0 low, 1 high.
inline constexpr std::array<std::string_view, 2> kLevels{"Low", "High"};

// The mini-PCIe slot CN9 (GetPCIE_SATA_Mode, SetPCIE_SATA_Mode).
inline constexpr std::array<std::string_view, 2> kCn9Modes{"SATA", "PCIE"};

}  // namespace morvane::vocabulary
