// The G-sensor's registers by number and name: register 0 is the device id, 29 to 57
// the chip's settings and samples; 1 to 28 are reserved and never accessed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace morvane::cli {

inline constexpr int32_t kLastGsensorRegister = 57;
inline constexpr int32_t kFirstAxisRegister = 50;  // DATAX0; X, Y, Z as int16 little-endian
inline constexpr int32_t kFirstSettingRegister = 29;
inline constexpr int32_t kMaxGsensorWrite = 64;    // bytes in one write

// "POWER_CTL" for 45; "Reserved" for 1 to 28.
std::string_view GsensorRegisterName(int32_t number);

// The number of a register given by name (any case) or number (decimal or 0x).
std::optional<int32_t> GsensorRegisterNumber(std::string_view text);

}  // namespace morvane::cli
