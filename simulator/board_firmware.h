// What the board's firmware answers to one request frame: the MCU and the PoE
// controller directly, the battery module through the tunnel (whose inner request
// arrives unescaped after a two-byte length field, checked with the inner CRC before the
// module sees it). Unknown requests get no answer.
#pragma once

#include "board_model.h"
#include "frame_peer.h"
#include "frame_shaping.h"

#include <optional>
#include <span>

namespace morvane::sim {

// The answer to `request`, not yet spoiled by any fault; nothing when the firmware
// ignores it. Battery-module requests that the MCU cannot deliver (the module is
// absent, or the inner frame is malformed) get the one-byte tunnel answer.
std::optional<OutgoingFrame> Respond(BoardModel& model, const ReceivedFrame& request);

}  // namespace morvane::sim
