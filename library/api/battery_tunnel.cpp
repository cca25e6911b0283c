/*
 * Strips the leading bytes off a tunnel answer, bounds the inner frame that remains, and turns the
 * codec's verdict on it into a public result code.
 */
#include "battery_tunnel.h"

namespace morvane::api {

int32_t ReadTunnelAnswer(std::span<const uint8_t> payload, wire::DecodedFrame& inner) {
    if (payload.size() == wire::kTunnelLeadingBytes) return RC_FAILED;
    const auto frame = payload.subspan(wire::kTunnelLeadingBytes);
    // Both limits count the inner frame alone, without the leading bytes.
    if (frame.size() < kMinInnerReply || frame.size() > kMaxInnerReply) return RC_BAD_FRAME;
    switch (wire::ParseInnerFrame(frame, inner)) {
    case wire::Decoded::kFrame:
        return RC_SUCCESS;
    case wire::Decoded::kBadCrc:
        return RC_BAD_CRC;
    case wire::Decoded::kMalformed:
        break;
    }
    return RC_BAD_FRAME;
}

}  // namespace morvane::api
