// Any frame a sender may build, sent and received: its wire form is well made (one
// start byte, one end byte, every reserved byte escaped, n + 2 to 2n + 2 bytes for an
// n-byte body), both encoders agree, and the collector and decoder give back exactly the
// target, kind, command and payload that went in; a frame too long to collect is an
// overflow, never a frame.
#include "frame_codec.h"
#include "frame_collector.h"
#include "property.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using namespace morvane::wire;
using Bytes = std::vector<uint8_t>;

void CheckWireForm(std::span<const uint8_t> wire, std::size_t body_length) {
    PROPERTY(wire.size() >= body_length + 2 && wire.size() <= 2 * body_length + 2);
    PROPERTY(wire.front() == FRAME_START && wire.back() == FRAME_END);
    const auto inside = wire.subspan(1, wire.size() - 2);
    for (std::size_t i = 0; i < inside.size(); ++i) {
        PROPERTY(inside[i] != FRAME_START && inside[i] != FRAME_END && inside[i] != kLastEscaped);
        if (inside[i] == FRAME_ESCAPE) {
            PROPERTY(i + 1 < inside.size() && inside[i + 1] <= kLastEscaped - FRAME_ESCAPE);
            ++i;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto target = input.ConsumeIntegral<uint8_t>();
    const auto kind = input.ConsumeIntegral<uint8_t>();
    const auto command = input.ConsumeIntegral<uint8_t>();
    const Bytes payload = input.ConsumeRemainingBytes<uint8_t>();

    const Bytes wire = EncodeFrame(target, kind, command, payload);
    CheckWireForm(wire, payload.size() + 4);
    // The encoder into a caller's buffer of exactly the promised size writes the same.
    Bytes out(MaxEncodedSize(payload.size()));
    PROPERTY(EncodeFrame(target, kind, command, payload, out) == wire.size());
    PROPERTY(std::equal(wire.begin(), wire.end(), out.begin()));

    FrameCollector collector;
    const auto step = collector.Feed(wire);
    if (wire.size() - 2 > kMaxCollected) {
        PROPERTY(step.outcome == FrameCollector::Outcome::kOverflow);
        return 0;
    }
    PROPERTY(step.outcome == FrameCollector::Outcome::kFrame && step.consumed == wire.size());
    const auto collected = collector.Collected();
    Bytes body(collected.size());
    DecodedFrame frame;
    PROPERTY(DecodeFrame(collected, body, frame) == Decoded::kFrame);
    PROPERTY(frame.target == target && frame.kind == kind && frame.command == command);
    PROPERTY(std::equal(frame.payload.begin(), frame.payload.end(), payload.begin(), payload.end()));
    return 0;
}
