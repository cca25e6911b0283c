// The battery tunnel's payloads as the MCU may send them: the answer's inner-frame
// checks, the battery-event test and the event handling behind it, and the request's
// length field as the simulated MCU reads it. Whatever they accept is exactly what
// their builders make of the parts they found; a bad CRC differs from its rebuilt frame
// in the CRC byte alone; a battery event never passes for an answer.
#include "Morvane.h"
#include "battery_tunnel.h"
#include "device_events.h"
#include "inner_frame.h"
#include "property.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using namespace morvane;
using namespace morvane::wire;
using Bytes = std::vector<uint8_t>;

Bytes Rebuilt(const DecodedFrame& frame) {
    Bytes out(InnerFrameSize(frame.payload.size()));
    out.resize(BuildInnerFrame({frame.target, frame.kind, frame.command}, frame.payload, out));
    return out;
}

bool Same(std::span<const uint8_t> a, const Bytes& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

void CheckAnswer(std::span<const uint8_t> payload) {
    DecodedFrame inner;
    const int32_t result = api::ReadTunnelAnswer(payload, inner);
    const auto frame = payload.subspan(kTunnelLeadingBytes);
    if (payload.size() == kTunnelLeadingBytes) {
        PROPERTY(result == RC_FAILED);
        return;
    }
    const bool shaped = frame.size() >= api::kMinInnerReply && frame.size() <= api::kMaxInnerReply &&
                        frame.front() == FRAME_START && frame.back() == FRAME_END;
    if (!shaped) {
        PROPERTY(result == RC_BAD_FRAME);
        return;
    }
    if (result == RC_SUCCESS) {
        PROPERTY(Same(frame, Rebuilt(inner)));
        return;
    }
    // A frame whose CRC is wrong: the same parts built again differ only in that byte.
    PROPERTY(result == RC_BAD_CRC);
    const DecodedFrame parts{frame[1], frame[2], frame[3], frame.subspan(4, frame.size() - kInnerOverhead)};
    Bytes rebuilt = Rebuilt(parts);
    PROPERTY(rebuilt[rebuilt.size() - 2] != frame[frame.size() - 2]);
    rebuilt[rebuilt.size() - 2] = frame[frame.size() - 2];
    PROPERTY(Same(frame, rebuilt));
}

void CheckBatteryEvent(std::span<const uint8_t> payload) {
    const auto frame = payload.subspan(kTunnelLeadingBytes);
    DecodedFrame event;
    const Decoded decoded = ParseInnerFrame(frame, event);
    PROPERTY(decoded == Decoded::kFrame || decoded == Decoded::kBadCrc);
    if (decoded != Decoded::kFrame) return;
    PROPERTY(event.payload.size() == 1);
    const DecodedFrame expected{EXBAT_TARGET_SMART_BATTERY, KIND_EVENT, kBatteryEventCommand, payload.subspan(5, 1)};
    PROPERTY(Same(frame, Rebuilt(expected)));
}

// A request's payload whose length field is taken is the one the host's builder writes.
void CheckRequest(std::span<const uint8_t> payload) {
    const auto inner = TunnelRequestInner(payload);
    if (!inner) return;
    Bytes written(kTunnelLengthField + inner->size());
    PROPERTY(WriteTunnelRequest(*inner, written) == payload.size());
    PROPERTY(Same(payload, written));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::span<const uint8_t> payload(data, size);
    const bool event = IsBatteryEvent(payload);
    PROPERTY(wire::IsTunnelAnswer(payload) == (!payload.empty() && !event));
    if (wire::IsTunnelAnswer(payload)) CheckAnswer(payload);
    if (event) CheckBatteryEvent(payload);
    CheckRequest(payload);
    // The receive thread's handling of the same bytes as an unsolicited tunnel frame and
    // as an MCU event (no handler is registered, so nothing is delivered).
    link::OnUnsolicitedFrame({TARGET_EXBAT, KIND_TUNNEL, kTunnelCommand, payload});
    if (!payload.empty()) link::OnUnsolicitedFrame({TARGET_MCU, KIND_EVENT, payload[0], payload.subspan(1)});
    return 0;
}
