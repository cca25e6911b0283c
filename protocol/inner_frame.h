// The battery module's frames inside the tunnel: the inner frame (the frame layout,
// unescaped) built and parsed by one pair of functions, the request's length field, and
// the shape that tells a battery event from a reply.
#pragma once

#include "frame_codec.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace morvane::wire {

struct InnerHeader {
    uint8_t target;
    uint8_t kind;
    uint8_t command;
    bool operator==(const InnerHeader&) const = default;
};

// Start byte, target, kind, command, CRC and end byte around the payload.
inline constexpr std::size_t kInnerOverhead = 6;
constexpr std::size_t InnerFrameSize(std::size_t payload_length) { return payload_length + kInnerOverhead; }

// Writes the inner frame into `out` (at least InnerFrameSize(payload.size()) bytes) and
// returns its length.
std::size_t BuildInnerFrame(InnerHeader header, std::span<const uint8_t> payload, std::span<uint8_t> out);
// Reads an inner frame taken whole from a tunnel payload: kFrame with `frame` filled
// (its payload points into `bytes`), kMalformed (too short, no start or end byte) or
// kBadCrc.
Decoded ParseInnerFrame(std::span<const uint8_t> bytes, DecodedFrame& frame);

// The tunnel request's length field for `inner`: every byte counts once, bytes 0xF0 to
// 0xF3 twice (as if escaped), kept in 16 bits.
constexpr uint16_t InnerLengthField(std::span<const uint8_t> inner) {
    std::size_t length = 0;
    for (uint8_t b : inner) length += NeedsEscape(b) ? 2 : 1;
    return static_cast<uint16_t>(length);
}

// A tunnel request's payload: the length field, then `inner` as it stands. `out` holds at
// least kTunnelLengthField + inner.size() bytes; returns the length written.
std::size_t WriteTunnelRequest(std::span<const uint8_t> inner, std::span<uint8_t> out);
// The inner frame of a tunnel request's payload whose length field matches it; nothing
// when the field is missing or counts otherwise.
std::optional<std::span<const uint8_t>> TunnelRequestInner(std::span<const uint8_t> payload);

// A tunnel payload shaped as a battery event: a leading byte, then F1, the smart
// battery's target, the event kind and command, a value byte, a CRC byte and F2. Its CRC
// is not checked here.
bool IsBatteryEvent(std::span<const uint8_t> tunnel_payload);
// What answers a tunnel request: any tunnel payload but an empty one or a battery event.
bool IsTunnelAnswer(std::span<const uint8_t> tunnel_payload);

}  // namespace morvane::wire
