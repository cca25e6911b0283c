// The G-sensor as a register file: its registers' numbers, names, access and meaning,
// the samples' place, and how many registers one read or write may take.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace morvane::vocabulary {

enum class RegisterAccess { kReadOnly, kReadWrite };

struct GsensorRegister {
    int32_t number;
    std::string_view name;
    RegisterAccess access;
    std::string_view description;
};

// Register 0 and registers 29 to 57; 1 to 28 are reserved and never accessed.
inline constexpr std::array<GsensorRegister, 30> kGsensorRegisters{{
    {0, "DEVID", RegisterAccess::kReadOnly, "Device ID"},
    {29, "THRESH_TAP", RegisterAccess::kReadWrite, "Tap threshold"},
    {30, "OFSX", RegisterAccess::kReadWrite, "X-axis offset"},
    {31, "OFSY", RegisterAccess::kReadWrite, "Y-axis offset"},
    {32, "OFSZ", RegisterAccess::kReadWrite, "Z-axis offset"},
    {33, "DUR", RegisterAccess::kReadWrite, "Tap duration"},
    {34, "Latent", RegisterAccess::kReadWrite, "Tap latency"},
    {35, "Window", RegisterAccess::kReadWrite, "Tap window"},
    {36, "THRESH_ACT", RegisterAccess::kReadWrite, "Activity threshold"},
    {37, "THRESH_INACT", RegisterAccess::kReadWrite, "Inactivity threshold"},
    {38, "TIME_INACT", RegisterAccess::kReadWrite, "Inactivity time"},
    {39, "ACT_INACT_CTL", RegisterAccess::kReadWrite, "Axis enable control for activity and inactivity detection"},
    {40, "THRESH_FF", RegisterAccess::kReadWrite, "Free-fall threshold"},
    {41, "TIME_FF", RegisterAccess::kReadWrite, "Free-fall time"},
    {42, "TAP_AXES", RegisterAccess::kReadWrite, "Axis control for single tap/double tap"},
    {43, "ACT_TAP_STATUS", RegisterAccess::kReadOnly, "Source of single tap/double tap"},
    {44, "BW_RATE", RegisterAccess::kReadWrite, "Data rate and power mode control"},
    {45, "POWER_CTL", RegisterAccess::kReadWrite, "Power-saving features control"},
    {46, "INT_ENABLE", RegisterAccess::kReadWrite, "Interrupt enable control"},
    {47, "INT_MAP", RegisterAccess::kReadWrite, "Interrupt mapping control"},
    {48, "INT_SOURCE", RegisterAccess::kReadOnly, "Source of interrupts"},
    {49, "DATA_FORMAT", RegisterAccess::kReadWrite, "Data format control"},
    {50, "DATAX0", RegisterAccess::kReadOnly, "X-Axis Data 0"},
    {51, "DATAX1", RegisterAccess::kReadOnly, "X-Axis Data 1"},
    {52, "DATAY0", RegisterAccess::kReadOnly, "Y-Axis Data 0"},
    {53, "DATAY1", RegisterAccess::kReadOnly, "Y-Axis Data 1"},
    {54, "DATAZ0", RegisterAccess::kReadOnly, "Z-Axis Data 0"},
    {55, "DATAZ1", RegisterAccess::kReadOnly, "Z-Axis Data 1"},
    {56, "FIFO_CTL", RegisterAccess::kReadWrite, "FIFO control"},
    {57, "FIFO_STATUS", RegisterAccess::kReadOnly, "FIFO status"},
}};

inline constexpr int32_t kFirstReservedRegister = 1;
inline constexpr int32_t kLastReservedRegister = 28;
inline constexpr int32_t kLastGsensorRegister = 57;
inline constexpr int32_t kFirstWritableRegister = 1;  // GetGsensorData reads from 0, SetGsensorData writes from 1
inline constexpr int32_t kMaxGsensorRead = 127;       // registers in one GetGsensorData
inline constexpr int32_t kMaxGsensorWrite = 64;       // registers in one SetGsensorData

// The samples: X, Y and Z from DATAX0, each a signed 16-bit number, low byte first.
inline constexpr int32_t kFirstAxisRegister = 50;
inline constexpr int32_t kAxisBytes = 6;

// X, Y and Z from the bytes read from kFirstAxisRegister.
constexpr std::array<int16_t, 3> DecodeAxes(std::span<const uint8_t, kAxisBytes> bytes) {
    std::array<int16_t, 3> axes{};
    for (std::size_t axis = 0; axis < axes.size(); ++axis) {
        axes[axis] = static_cast<int16_t>(bytes[2 * axis] | bytes[2 * axis + 1] << 8);
    }
    return axes;
}

// The table runs from register 0 to the first after the reserved block, then one by one.
consteval bool RegistersInOrder() {
    if (kGsensorRegisters.front().number != 0 || kGsensorRegisters[1].number != kLastReservedRegister + 1) return false;
    for (std::size_t i = 2; i < kGsensorRegisters.size(); ++i) {
        if (kGsensorRegisters[i].number != kGsensorRegisters[i - 1].number + 1) return false;
    }
    return kGsensorRegisters.back().number == kLastGsensorRegister;
}
static_assert(RegistersInOrder());

// The register of this number; none for a reserved or unknown number.
constexpr const GsensorRegister* FindGsensorRegister(int64_t number) {
    for (const GsensorRegister& reg : kGsensorRegisters) {
        if (reg.number == number) return &reg;
    }
    return nullptr;
}

// The register of this name, in any case ("power_ctl"); none for another name.
constexpr const GsensorRegister* FindGsensorRegister(std::string_view name) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (const GsensorRegister& reg : kGsensorRegisters) {
        if (reg.name.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size(); ++i) same = same && upper(reg.name[i]) == upper(name[i]);
        if (same) return &reg;
    }
    return nullptr;
}

}  // namespace morvane::vocabulary
