// The frame's wire form: CRC-8, escaping, encoding a frame and decoding the bytes
// collected between its start and end markers.
#pragma once

#include "wire_protocol.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace morvane::wire {

// Feeds one byte into a running CRC register (start value 0, no final XOR).
uint8_t Crc8Update(uint8_t crc, uint8_t byte);
uint8_t Crc8(std::span<const uint8_t> bytes);

// True for the bytes that travel escaped (0xF0 to 0xF3).
constexpr bool NeedsEscape(uint8_t byte) { return byte >= FRAME_ESCAPE && byte <= kLastEscaped; }

// Wire size of a frame whose payload needs escaping in every byte.
constexpr std::size_t MaxEncodedSize(std::size_t payload_length) { return 2 * (payload_length + 4) + 2; }

// Writes the complete wire form of one frame into `out` (at least
// MaxEncodedSize(payload.size()) bytes) and returns its length.
std::size_t EncodeFrame(uint8_t target, uint8_t kind, uint8_t command, std::span<const uint8_t> payload,
                        std::span<uint8_t> out);
std::vector<uint8_t> EncodeFrame(uint8_t target, uint8_t kind, uint8_t command, std::span<const uint8_t> payload);

struct DecodedFrame {
    uint8_t target = 0;
    uint8_t kind = 0;
    uint8_t command = 0;
    std::span<const uint8_t> payload;  // points into the decoder's body buffer
};

enum class Decoded { kFrame, kMalformed, kBadCrc };

// Decodes the escaped bytes collected between FRAME_START and FRAME_END: kFrame with
// `frame` filled (its payload points into `body`), kMalformed (a bad escape, a body too
// short) or kBadCrc. `body` must hold at least collected.size() bytes.
Decoded DecodeFrame(std::span<const uint8_t> collected, std::span<uint8_t> body, DecodedFrame& frame);

}  // namespace morvane::wire
