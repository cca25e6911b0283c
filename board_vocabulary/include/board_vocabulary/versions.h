// How the board's version numbers read: firmware releases after their product prefix
// (KM730R21, Pellix_R12), hardware revisions as letters (0 is A).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace morvane::vocabulary {

inline constexpr std::string_view kMcuFirmwarePrefix = "KM730R";
inline constexpr std::string_view kBatteryFirmwarePrefix = "Pellix_R";

// The revision letter of a hardware revision number: 0 is A, 1 is B, up to 25, Z.
constexpr std::optional<char> RevisionLetter(int64_t revision) {
    if (revision < 0 || revision > 25) return std::nullopt;
    return static_cast<char>('A' + revision);
}

// Room for the longest BIOS version the library's lookup yields (999 characters) and its
// terminating zero.
inline constexpr int32_t kBiosVersionBytes = 1000;

}  // namespace morvane::vocabulary
