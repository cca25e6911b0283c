#include "frame_codec.h"

#include <array>

namespace morvane::wire {
namespace {

// Remainders of the generator 0x5A for each nibble, most significant bit first.
constexpr std::array<uint8_t, 16> kCrcTable = {0x00, 0x5A, 0xB4, 0xEE, 0x32, 0x68, 0x86, 0xDC,
                                               0x64, 0x3E, 0xD0, 0x8A, 0x56, 0x0C, 0xE2, 0xB8};

}  // namespace

uint8_t Crc8Update(uint8_t r, uint8_t b) {
    const uint8_t t = static_cast<uint8_t>((r << 4) ^ kCrcTable[(r >> 4) ^ (b >> 4)]);
    return static_cast<uint8_t>((t << 4) ^ kCrcTable[(t >> 4) ^ (b & 0x0F)]);
}

uint8_t Crc8(std::span<const uint8_t> bytes) {
    uint8_t r = 0;
    for (uint8_t b : bytes) r = Crc8Update(r, b);
    return r;
}

std::size_t EncodeFrame(uint8_t target, uint8_t kind, uint8_t command, std::span<const uint8_t> payload,
                        std::span<uint8_t> out) {
    std::size_t n = 0;
    const auto escaped = [&](uint8_t b) {
        if (NeedsEscape(b)) {
            out[n++] = FRAME_ESCAPE;
            b = static_cast<uint8_t>(b - FRAME_ESCAPE);
        }
        out[n++] = b;
    };
    uint8_t crc = 0;
    const auto body = [&](uint8_t b) {
        crc = Crc8Update(crc, b);
        escaped(b);
    };
    out[n++] = FRAME_START;
    body(target);
    body(kind);
    body(command);
    for (uint8_t b : payload) body(b);
    escaped(crc);
    out[n++] = FRAME_END;
    return n;
}

std::vector<uint8_t> EncodeFrame(uint8_t target, uint8_t kind, uint8_t command, std::span<const uint8_t> payload) {
    std::vector<uint8_t> out(MaxEncodedSize(payload.size()));
    out.resize(EncodeFrame(target, kind, command, payload, out));
    return out;
}

Decoded DecodeFrame(std::span<const uint8_t> collected, std::span<uint8_t> body, DecodedFrame& frame) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < collected.size(); ++i) {
        uint8_t b = collected[i];
        if (b == FRAME_ESCAPE) {
            if (i + 1 >= collected.size() || collected[i + 1] > kLastEscaped - FRAME_ESCAPE) return Decoded::kMalformed;
            b = static_cast<uint8_t>(FRAME_ESCAPE + collected[++i]);
        }
        if (n >= body.size()) return Decoded::kMalformed;
        body[n++] = b;
    }
    // The CRC test comes before the length test: a 2-byte body with a wrong CRC is a CRC error.
    if (n >= 2 && Crc8(body.first(n - 1)) != body[n - 1]) return Decoded::kBadCrc;
    if (n < 3) return Decoded::kMalformed;
    frame.target = body[0];
    frame.kind = body[1];
    frame.command = body[2];
    // A 3-byte body has its CRC byte as command and an empty payload.
    frame.payload = n >= 4 ? std::span<const uint8_t>(body.subspan(3, n - 4)) : std::span<const uint8_t>();
    return Decoded::kFrame;
}

}  // namespace morvane::wire
