// The PoE controller's eight ports: their power bits and the detection and
// classification codes of the link record.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace morvane::vocabulary {

inline constexpr int32_t kPoePorts = 8;  // numbered 1 to 8

// Port n (1 to 8) is powered when bit n - 1 of GetPOEStatus's byte is set.
constexpr bool PoePortPowered(uint8_t states, int32_t port) {
    return port >= 1 && port <= kPoePorts && ((states >> (port - 1)) & 1) != 0;
}

// A port's byte of GetAllPortLinkStatus: detection in bits 0-2, class in bits 4-6.
constexpr int32_t PoeDetectionCode(uint8_t link) { return link & 0x07; }
constexpr int32_t PoeClassCode(uint8_t link) { return (link >> 4) & 0x07; }

inline constexpr std::array<std::string_view, 8> kPoeDetections{
    "Unknown", "Short", "Cpd too high", "RSIG too low", "Good", "RSIG too high", "Open Circuit", ""};
inline constexpr std::array<std::string_view, 8> kPoeClasses{"Unknown", "Class 1", "Class 2", "Class 3",
                                                             "Class 4", "",        "Class 0", "Over-Current"};

}  // namespace morvane::vocabulary
