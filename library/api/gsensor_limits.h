// The G-sensor's register file as the MCU exposes it: one command code for reads and
// writes, registers 0 to 57, register 0 (the chip id) read-only.
#pragma once

#include <cstdint>

namespace morvane::api {

inline constexpr uint8_t kGsensorCode = 0x23;
inline constexpr uint32_t kGsensorFirstWritable = 1;
inline constexpr uint32_t kGsensorLastRegister = 57;
inline constexpr uint32_t kGsensorMaxRead = 127;
inline constexpr uint32_t kGsensorMaxWrite = 64;

}  // namespace morvane::api
