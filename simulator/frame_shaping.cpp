#include "frame_shaping.h"

#include "frame_codec.h"
#include "inner_frame.h"

namespace morvane::sim {
namespace {

using wire::FRAME_END;
using wire::FRAME_ESCAPE;
using wire::FRAME_START;

// A little longer than the library's wait for a reply (1000 ms, 2000 ms through the tunnel).
constexpr std::chrono::milliseconds kLateReply{1500};
constexpr std::chrono::milliseconds kLateTunnelReply{2500};
constexpr std::size_t kOverlongBody = wire::kMaxCollected + 76;
constexpr uint8_t kInvalidEscape = 0x07;

const std::vector<uint8_t> kNoiseBefore = {0x00, 0x55, 0xF2, 0xAA, 0xF0, 0x13, 0xF3};
const std::vector<uint8_t> kNoiseAfter = {0xFF, 0x00, 0xF2, 0xF0};

// A payload of a length no reply of the command has: one byte becomes two, anything
// longer is cut to one byte (no command accepts both lengths).
void MisLength(std::vector<uint8_t>& payload) {
    if (payload.size() > 1) {
        payload.resize(1);
    } else {
        payload.push_back(0x00);
    }
}

// Replaces the CRC (the last body byte, escaped as F0 0x when it is F0 to F3) with
// another value that needs no escape.
void CorruptCrc(std::vector<uint8_t>& wire) {
    const bool escaped = wire[wire.size() - 3] == FRAME_ESCAPE;
    const std::size_t at = wire.size() - (escaped ? 3 : 2);
    const auto crc = static_cast<uint8_t>(escaped ? FRAME_ESCAPE + wire[wire.size() - 2] : wire[at]);
    auto wrong = static_cast<uint8_t>(crc ^ 0x01);
    if (wire::NeedsEscape(wrong)) wrong = static_cast<uint8_t>(crc ^ 0x10);
    wire.erase(wire.begin() + static_cast<std::ptrdiff_t>(at), wire.end() - 1);
    wire.insert(wire.end() - 1, wrong);
}

std::vector<uint8_t> Overlong() {
    std::vector<uint8_t> wire(kOverlongBody + 2, 0x10);
    wire.front() = FRAME_START;
    wire.back() = FRAME_END;
    return wire;
}

}  // namespace

std::vector<uint8_t> TunnelPayload(const InnerFrame& inner, bool corrupt_crc) {
    std::vector<uint8_t> payload(wire::kTunnelLeadingBytes + wire::InnerFrameSize(inner.payload.size()));
    payload[0] = wire::kTunnelForwarded;
    const std::span<uint8_t> frame = std::span(payload).subspan(wire::kTunnelLeadingBytes);
    wire::BuildInnerFrame({inner.target, inner.kind, inner.command}, inner.payload, frame);
    if (corrupt_crc) frame[frame.size() - 2] ^= 0x01;
    return payload;
}

Transmission Shape(OutgoingFrame frame, std::optional<Fault> fault) {
    Transmission out;
    const auto kind = fault ? std::optional<FaultKind>(fault->kind) : std::nullopt;
    // Faults on the content, before encoding.
    if (kind == FaultKind::kNoReply) return out;
    if (kind == FaultKind::kHangUp) {
        out.hang_up = true;
        return out;
    }
    std::vector<uint8_t>& content = frame.inner ? frame.inner->payload : frame.payload;
    if (kind == FaultKind::kRefuse && frame.is_control) content = {static_cast<uint8_t>(fault->value)};
    if (kind == FaultKind::kWrongLength) MisLength(content);
    if (kind == FaultKind::kOneByte && frame.inner) {
        frame.inner.reset();
        frame.payload = {wire::kTunnelNoFrame};
    }
    const std::vector<uint8_t> payload =
        frame.inner ? TunnelPayload(*frame.inner, kind == FaultKind::kBadInnerCrc) : frame.payload;
    out.wire = wire::EncodeFrame(frame.target, frame.kind, frame.command, payload);

    // Faults on the wire and in time.
    if (!kind) return out;
    switch (*kind) {
    case FaultKind::kBadCrc:
        CorruptCrc(out.wire);
        break;
    case FaultKind::kBadEscape:
        out.wire.insert(out.wire.begin() + 2, {FRAME_ESCAPE, kInvalidEscape});
        break;
    case FaultKind::kNoise:
        out.wire.insert(out.wire.begin(), kNoiseBefore.begin(), kNoiseBefore.end());
        out.wire.insert(out.wire.end(), kNoiseAfter.begin(), kNoiseAfter.end());
        break;
    case FaultKind::kOverlong:
        out.wire = Overlong();
        break;
    case FaultKind::kDelay:
        out.delay = std::chrono::milliseconds(fault->value);
        break;
    case FaultKind::kLate:
        out.delay = frame.target == wire::TARGET_EXBAT ? kLateTunnelReply : kLateReply;
        break;
    default:
        break;
    }
    return out;
}

}  // namespace morvane::sim
