// What the board's firmware answers to one request frame: the MCU and the PoE
// controller directly, the battery module through the tunnel (whose inner request
// arrives unescaped after a two-byte length field). Unknown requests get no answer.
#pragma once

#include "board_model.h"
#include "frame_peer.h"
#include "frame_shaping.h"

#include <optional>
#include <span>

namespace morvane::sim {

// The inner frame of a tunnel request, checked: start and end bytes, the length field
// (bytes F0 to F3 counted twice) and the inner CRC.
struct InnerRequest {
    uint8_t target;
    uint8_t kind;
    uint8_t command;
    std::vector<uint8_t> payload;
};
std::optional<InnerRequest> ParseTunnelRequest(std::span<const uint8_t> outer_payload);

// The answer to `request`, not yet spoiled by any fault; nothing when the firmware
// ignores it. Battery-module requests that the MCU cannot deliver (the module is
// absent, or the inner frame is malformed) get the one-byte tunnel answer.
std::optional<OutgoingFrame> Respond(BoardModel& model, const ReceivedFrame& request);

}  // namespace morvane::sim
