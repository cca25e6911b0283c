// The receive side fed an arbitrary byte stream, as the serial line may deliver it:
// the collector and the decoder stay inside their buffers; every frame they accept
// encodes back to the very bytes it came from (a bare 0xF3 escaped, the one liberty a
// sender has); and the stream yields the same frames, failures and overflows whether it
// arrives in one piece, byte by byte, or in the pieces the input's tail asks for.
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

// What one completed step of the collector gave.
struct Seen {
    FrameCollector::Outcome outcome = FrameCollector::Outcome::kNothing;
    Bytes collected;
    Decoded decoded = Decoded::kMalformed;
    uint8_t target = 0, kind = 0, command = 0;
    Bytes payload;
    bool operator==(const Seen&) const = default;
};

// A frame of the given body bytes as a sender puts it on the wire, each reserved
// byte escaped.
Bytes Framed(std::span<const uint8_t> body) {
    Bytes wire{FRAME_START};
    for (uint8_t b : body) {
        if (NeedsEscape(b)) {
            wire.push_back(FRAME_ESCAPE);
            b = static_cast<uint8_t>(b - FRAME_ESCAPE);
        }
        wire.push_back(b);
    }
    wire.push_back(FRAME_END);
    return wire;
}

// The collected bytes as a sender puts them on the wire: the same, with a bare 0xF3
// escaped.
Bytes Canonical(std::span<const uint8_t> collected) {
    Bytes wire{FRAME_START};
    for (uint8_t b : collected) {
        if (b == kLastEscaped) {
            wire.push_back(FRAME_ESCAPE);
            b = static_cast<uint8_t>(b - FRAME_ESCAPE);
        }
        wire.push_back(b);
    }
    wire.push_back(FRAME_END);
    return wire;
}

Seen Decode(FrameCollector::Outcome outcome, std::span<const uint8_t> collected) {
    Seen seen;
    seen.outcome = outcome;
    seen.collected.assign(collected.begin(), collected.end());
    if (outcome != FrameCollector::Outcome::kFrame) return seen;
    PROPERTY(collected.size() <= kMaxCollected);
    // Exactly as large as the contract asks, so that a write past it is caught.
    Bytes body(collected.size());
    DecodedFrame frame;
    seen.decoded = DecodeFrame(collected, body, frame);
    if (seen.decoded != Decoded::kFrame) return seen;
    PROPERTY(frame.payload.empty() || (frame.payload.data() >= body.data() &&
                                       frame.payload.data() + frame.payload.size() <= body.data() + body.size()));
    seen.target = frame.target;
    seen.kind = frame.kind;
    seen.command = frame.command;
    seen.payload.assign(frame.payload.begin(), frame.payload.end());
    // A three-byte body is target, kind and CRC, the CRC taken as the command.
    const uint8_t header[] = {frame.target, frame.kind, frame.command};
    const bool three_bytes = frame.payload.empty() && Canonical(collected) == Framed(header);
    if (three_bytes) PROPERTY(Crc8(std::span(header).first(2)) == frame.command);
    else PROPERTY(EncodeFrame(frame.target, frame.kind, frame.command, frame.payload) == Canonical(collected));
    return seen;
}

// Feeds `stream` in the given pieces (the rest in one) and records every completed step.
std::vector<Seen> Collect(std::span<const uint8_t> stream, const std::vector<std::size_t>& pieces) {
    FrameCollector collector;
    std::vector<Seen> seen;
    const auto feed = [&](std::span<const uint8_t> piece) {
        while (true) {
            const auto step = collector.Feed(piece);
            PROPERTY(step.consumed <= piece.size());
            if (step.outcome == FrameCollector::Outcome::kNothing) {
                PROPERTY(step.consumed == piece.size());
                return;
            }
            PROPERTY(step.consumed > 0);
            seen.push_back(Decode(step.outcome, collector.Collected()));
            piece = piece.subspan(step.consumed);
        }
    };
    for (std::size_t length : pieces) {
        length = std::min(length, stream.size());
        feed(stream.first(length));
        stream = stream.subspan(length);
    }
    feed(stream);
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // The piece lengths come from the input's tail, so that the stream's bytes stay put
    // while the fuzzer varies the split.
    std::vector<std::size_t> pieces(input.ConsumeIntegralInRange<std::size_t>(0, 8));
    for (std::size_t& length : pieces) length = input.ConsumeIntegralInRange<std::size_t>(0, 1100);
    const Bytes stream = input.ConsumeRemainingBytes<uint8_t>();

    const std::vector<Seen> whole = Collect(stream, {});
    PROPERTY(Collect(stream, pieces) == whole);
    PROPERTY(Collect(stream, std::vector<std::size_t>(stream.size(), 1)) == whole);
    return 0;
}
