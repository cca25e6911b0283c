/*
 * Builds and parses the battery module's unescaped inner frames and wraps them in the tunnel
 * request's length field. WriteTunnelRequest puts the field before a frame such as BuildInnerFrame
 * makes; on the receiving side TunnelRequestInner strips the field and ParseInnerFrame checks what
 * is left. No state is kept, and the spans handed back point into the caller's bytes.
 */
#include "inner_frame.h"

#include <algorithm>

namespace morvane::wire {
namespace {

// 1 leading byte + (1 + 6) for an inner frame with one payload byte = 8, which puts the end byte
// at index 7.
constexpr std::size_t kBatteryEventPayload = kTunnelLeadingBytes + InnerFrameSize(1);

}  // namespace

std::size_t BuildInnerFrame(InnerHeader header, std::span<const uint8_t> payload, std::span<uint8_t> out) {
    constexpr std::size_t kPayloadAt = 4;
    const std::size_t crc_at = kPayloadAt + payload.size();
    out[0] = FRAME_START;
    out[1] = header.target;
    out[2] = header.kind;
    out[3] = header.command;
    std::ranges::copy(payload, out.begin() + kPayloadAt);
    // The CRC covers target to last payload byte: with one payload byte crc_at is 5 and bytes 1 to
    // 4 are summed.
    out[crc_at] = Crc8(out.subspan(1, crc_at - 1));
    out[crc_at + 1] = FRAME_END;
    return crc_at + 2;
}

Decoded ParseInnerFrame(std::span<const uint8_t> bytes, DecodedFrame& frame) {
    const std::size_t n = bytes.size();
    if (n < kInnerOverhead || bytes[0] != FRAME_START || bytes[n - 1] != FRAME_END) return Decoded::kMalformed;
    if (Crc8(bytes.subspan(1, n - 3)) != bytes[n - 2]) return Decoded::kBadCrc;
    frame.target = bytes[1];
    frame.kind = bytes[2];
    frame.command = bytes[3];
    frame.payload = bytes.subspan(4, n - kInnerOverhead);
    return Decoded::kFrame;
}

std::size_t WriteTunnelRequest(std::span<const uint8_t> inner, std::span<uint8_t> out) {
    const uint16_t field = InnerLengthField(inner);
    out[0] = static_cast<uint8_t>(field & 0xFF);
    out[1] = static_cast<uint8_t>(field >> 8);
    std::ranges::copy(inner, out.begin() + kTunnelLengthField);
    return kTunnelLengthField + inner.size();
}

std::optional<std::span<const uint8_t>> TunnelRequestInner(std::span<const uint8_t> payload) {
    if (payload.size() < kTunnelLengthField) return std::nullopt;
    const std::size_t field = payload[0] | (payload[1] << 8);
    const auto inner = payload.subspan(kTunnelLengthField);
    // An empty inner with a zero field matches too; ParseInnerFrame then finds it too short.
    if (field != InnerLengthField(inner)) return std::nullopt;
    return inner;
}

bool IsBatteryEvent(std::span<const uint8_t> p) {
    return p.size() == kBatteryEventPayload && p[1] == FRAME_START && p[2] == EXBAT_TARGET_SMART_BATTERY &&
           p[3] == KIND_EVENT && p[4] == kBatteryEventCommand && p[7] == FRAME_END;
}

bool IsTunnelAnswer(std::span<const uint8_t> p) { return !p.empty() && !IsBatteryEvent(p); }

}  // namespace morvane::wire
