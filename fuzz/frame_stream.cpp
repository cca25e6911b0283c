// The receive side fed an arbitrary byte stream, as the serial line may deliver it:
// the collector and the decoder stay inside their buffers; every frame they accept
// encodes back to the very bytes it came from (a bare 0xF3 escaped, the one liberty a
// sender has; a three-byte body, whose CRC stands as its command, checked on its own);
// and the stream yields the same frames, failures and overflows whether it arrives in
// one piece, byte by byte, or in the pieces the input's tail asks for.
#include "frame_codec.h"
#include "frame_collector.h"
#include "property.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

namespace {

using namespace morvane::wire;
using Bytes = std::vector<uint8_t>;

// The bytes between a start and an end byte, each byte `escaped` picks sent as the
// escape byte and itself less the escape byte.
template <class Escaped>
Bytes Wrapped(std::span<const uint8_t> bytes, Escaped escaped) {
    Bytes wire{FRAME_START};
    for (uint8_t b : bytes) {
        if (escaped(b)) {
            wire.push_back(FRAME_ESCAPE);
            b = static_cast<uint8_t>(b - FRAME_ESCAPE);
        }
        wire.push_back(b);
    }
    wire.push_back(FRAME_END);
    return wire;
}

// A frame of the given body bytes as a sender puts it on the wire, each reserved
// byte escaped.
Bytes Framed(std::span<const uint8_t> body) { return Wrapped(body, NeedsEscape); }

// The collected bytes as a sender puts them on the wire: the same, with a bare 0xF3
// escaped.
Bytes Canonical(std::span<const uint8_t> collected) {
    return Wrapped(collected, [](uint8_t b) { return b == kLastEscaped; });
}

// A collected frame decodes within a body buffer of exactly the promised size, and
// what it decodes to encodes back to the bytes it came from.
void CheckDecoding(std::span<const uint8_t> collected) {
    PROPERTY(collected.size() <= kMaxCollected);
    Bytes body(collected.size());
    DecodedFrame frame;
    if (DecodeFrame(collected, body, frame) != Decoded::kFrame) return;
    PROPERTY(frame.payload.empty() || (frame.payload.data() >= body.data() &&
                                       frame.payload.data() + frame.payload.size() <= body.data() + body.size()));
    // A three-byte body is target, kind and CRC, the CRC taken as the command.
    const uint8_t header[] = {frame.target, frame.kind, frame.command};
    const Bytes canonical = Canonical(collected);
    if (frame.payload.empty() && canonical == Framed(header)) {
        PROPERTY(Crc8(std::span(header).first(2)) == frame.command);
    } else {
        PROPERTY(EncodeFrame(frame.target, frame.kind, frame.command, frame.payload) == canonical);
    }
}

// Feeds `stream` in pieces of the lengths `next_piece()` gives (the last one cut to what
// is left) and writes down every step that completed something: its outcome and the
// collected bytes, which alone decide what a frame decodes to. Checks the decoding of
// every frame when asked.
template <class NextPiece>
Bytes Transcript(std::span<const uint8_t> stream, NextPiece next_piece, bool check_frames) {
    FrameCollector collector;
    Bytes transcript;
    transcript.reserve(2 * stream.size() + 16);
    const auto feed = [&](std::span<const uint8_t> piece) {
        while (true) {
            const auto step = collector.Feed(piece);
            PROPERTY(step.consumed <= piece.size());
            if (step.outcome == FrameCollector::Outcome::kNothing) {
                PROPERTY(step.consumed == piece.size());
                return;
            }
            PROPERTY(step.consumed > 0);
            const auto collected = collector.Collected();
            const uint8_t record[] = {static_cast<uint8_t>(step.outcome), static_cast<uint8_t>(collected.size() >> 8),
                                      static_cast<uint8_t>(collected.size())};
            transcript.insert(transcript.end(), std::begin(record), std::end(record));
            transcript.insert(transcript.end(), collected.begin(), collected.end());
            if (check_frames && step.outcome == FrameCollector::Outcome::kFrame) CheckDecoding(collected);
            piece = piece.subspan(step.consumed);
        }
    };
    while (!stream.empty()) {
        const std::size_t length = std::min(next_piece(), stream.size());
        feed(stream.first(length));
        stream = stream.subspan(length);
    }
    return transcript;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // The piece lengths come from the input's tail, so that the stream's bytes stay put
    // while the fuzzer varies the split.
    std::vector<std::size_t> pieces(input.ConsumeIntegralInRange<std::size_t>(0, 8));
    for (std::size_t& length : pieces) length = input.ConsumeIntegralInRange<std::size_t>(0, 1100);
    const Bytes stream = input.ConsumeRemainingBytes<uint8_t>();

    const Bytes whole = Transcript(
        stream, [&] { return stream.size(); }, true);
    std::size_t piece = 0;
    const auto split = [&] { return piece < pieces.size() ? pieces[piece++] : stream.size(); };
    PROPERTY(Transcript(stream, split, false) == whole);
    PROPERTY(Transcript(
                 stream, [] { return std::size_t{1}; }, false) == whole);
    return 0;
}
