// Which frame answers a request, and the payload of the one that did. Frames carry no
// sequence number and the transaction lock keeps a single request on the wire, so a
// frame answers when its target, kind and command (and, where the header is shared
// with events, its payload) are the request's.
#pragma once

#include "frame_codec.h"
#include "inner_frame.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace morvane::link {

// The frame that answers a request.
struct Expected {
    uint8_t target;
    uint8_t kind;
    std::optional<uint8_t> command;  // none: any command byte
    // The tunnel carries battery events under the same header as its answers: only a
    // payload that wire::IsTunnelAnswer takes will do. Otherwise any payload.
    bool tunnel_answer = false;

    bool AnsweredBy(const wire::DecodedFrame& frame) const {
        return frame.target == target && frame.kind == kind && (!command || frame.command == *command) &&
               (!tunnel_answer || wire::IsTunnelAnswer(frame.payload));
    }
};

// The payload of the frame that answered.
struct Reply {
    std::size_t count = 0;
    std::array<uint8_t, wire::kMaxCollected> bytes{};
    std::span<const uint8_t> Bytes() const { return {bytes.data(), count}; }
};

}  // namespace morvane::link
