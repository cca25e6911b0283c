// The battery module's frames as they travel inside tunnel frames (target 0x80, kind
// 0x06): shared by the library and the simulated board.
#pragma once

#include "frame_codec.h"

#include <cstdint>
#include <span>

namespace morvane::link {

inline constexpr uint8_t EXBAT_TARGET_MODULE = 0x00;
inline constexpr uint8_t EXBAT_TARGET_SMART_BATTERY = 0x0A;
inline constexpr uint8_t kTunnelCommand = 0x01;
inline constexpr uint8_t kBatteryEventCommand = 0x01;

// The tunnel request's inner length field: every byte of the inner frame counts once,
// bytes 0xF0 to 0xF3 twice (as if escaped).
constexpr uint16_t InnerLengthField(std::span<const uint8_t> inner) {
    std::size_t length = 0;
    for (uint8_t b : inner) length += NeedsEscape(b) ? 2 : 1;
    return static_cast<uint16_t>(length);
}

}  // namespace morvane::link
