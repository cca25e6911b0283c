// The tunnel to the external battery module: one inner frame out and its inner reply
// back, in one transaction of the link. The frame layout inside is the codec's
// inner_frame.h (protocol/).
#pragma once

#include "family_transaction.h"
#include "inner_frame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace morvane::api {

// Inner replies shorter or longer are bad frames; no export expects more than 10 bytes.
inline constexpr std::size_t kMinInnerReply = 7;
inline constexpr std::size_t kMaxInnerReply = 128;

// Any tunnel frame but an empty one or a battery event answers a tunnel request,
// whatever its command byte, within the module's longer wait (answer_rule.h).
inline constexpr Family kTunnelFamily{wire::TARGET_EXBAT, wire::KIND_TUNNEL};
static_assert(Asks(kTunnelFamily));

// The inner frame a request carries, as built by the export.
struct InnerRequest {
    std::array<uint8_t, link::kMaxRequestPayload - wire::kTunnelLengthField> bytes{};
    std::size_t length = 0;
};

// Reads the tunnel's answer: RC_FAILED for the one-byte answer that carries no battery
// frame; RC_BAD_FRAME for an inner reply shorter than 7 or longer than 128 bytes, or
// without its start or end byte; RC_BAD_CRC; otherwise RC_SUCCESS with `inner` filled
// (its payload points into `payload`).
int32_t ReadTunnelAnswer(std::span<const uint8_t> payload, wire::DecodedFrame& inner);

// One tunnel transaction: `prepare` runs the argument checks and builds the inner frame
// (anything but RC_SUCCESS ends the call); `deliver` gets the inner reply that passed
// ReadTunnelAnswer and gives the result.
template <class Prepare, class Deliver>
int32_t TunnelTransact(Prepare&& prepare, Deliver&& deliver) {
    return Transact(
        kTunnelFamily, wire::kTunnelCommand,
        [&](link::Request& request) -> int32_t {
            InnerRequest inner;
            if (const int32_t checked = prepare(inner); checked != RC_SUCCESS) return checked;
            request.length = wire::WriteTunnelRequest(std::span(inner.bytes).first(inner.length), request.bytes);
            return RC_SUCCESS;
        },
        [&](std::span<const uint8_t> payload) -> int32_t {
            wire::DecodedFrame inner;
            if (const int32_t read = ReadTunnelAnswer(payload, inner); read != RC_SUCCESS) return read;
            return deliver(static_cast<const wire::DecodedFrame&>(inner));
        });
}

}  // namespace morvane::api
