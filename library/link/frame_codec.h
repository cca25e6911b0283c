// Wire format shared by every frame: 0xF1, escaped body (target, kind, command,
// payload, CRC-8), 0xF2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace morvane::link {

inline constexpr uint8_t FRAME_START = 0xF1;
inline constexpr uint8_t FRAME_END = 0xF2;
inline constexpr uint8_t FRAME_ESCAPE = 0xF0;

inline constexpr uint8_t TARGET_MCU = 0x00;
inline constexpr uint8_t TARGET_POE = 0x0B;
inline constexpr uint8_t TARGET_EXBAT = 0x80;

inline constexpr uint8_t KIND_QUERY = 0x02;
inline constexpr uint8_t KIND_CONTROL = 0x03;
inline constexpr uint8_t KIND_EVENT = 0x04;
inline constexpr uint8_t KIND_TUNNEL = 0x06;

// The collector never hands over more than this many escaped bytes.
inline constexpr std::size_t kMaxCollected = 1024;

// Feeds one byte into a running CRC register (start value 0, no final XOR).
uint8_t Crc8Update(uint8_t crc, uint8_t byte);
uint8_t Crc8(std::span<const uint8_t> bytes);

// True for the bytes that travel escaped (0xF0 to 0xF3).
constexpr bool NeedsEscape(uint8_t byte) { return byte >= 0xF0 && byte <= 0xF3; }

// Wire size of a frame whose payload needs escaping in every byte.
constexpr std::size_t MaxEncodedSize(std::size_t payload_length) { return 2 * (payload_length + 4) + 2; }

// Writes the complete wire form of one frame into `out` (at least
// MaxEncodedSize(payload.size()) bytes) and returns its length.
std::size_t EncodeFrame(uint8_t target, uint8_t kind, uint8_t command,
                        std::span<const uint8_t> payload, std::span<uint8_t> out);
std::vector<uint8_t> EncodeFrame(uint8_t target, uint8_t kind, uint8_t command,
                                 std::span<const uint8_t> payload);

struct DecodedFrame {
    uint8_t target = 0;
    uint8_t kind = 0;
    uint8_t command = 0;
    std::span<const uint8_t> payload;  // points into the decoder's body buffer
};

// Decodes the escaped bytes collected between FRAME_START and FRAME_END.
// Returns RC_SUCCESS and fills `frame` (its payload points into `body`), or
// RC_BAD_FRAME / RC_BAD_CRC. `body` must hold at least collected.size() bytes.
int32_t DecodeFrame(std::span<const uint8_t> collected, std::span<uint8_t> body,
                    DecodedFrame& frame);

}  // namespace morvane::link
