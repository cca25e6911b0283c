// The protocol as the tests know it: the constants and builders of exact wire bytes,
// written down here again on purpose. They do not come from the library's own tables
// or headers (only its CRC and frame encoder, which frame_codec_test checks on their
// own), so that a wrong value there still makes a test fail.
#pragma once

#include "frame_codec.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace morvane::test {

using Bytes = std::vector<uint8_t>;

// A frame's target, kind and command.
struct Key {
    uint8_t target;
    uint8_t kind;
    uint8_t command;
    auto operator<=>(const Key&) const = default;
};

inline constexpr uint8_t kMcu = 0x00;
inline constexpr uint8_t kPoe = 0x0B;
inline constexpr uint8_t kQuery = 0x02;
inline constexpr uint8_t kControl = 0x03;
inline constexpr uint8_t kEvent = 0x04;

inline constexpr Key kMcuVersion{kMcu, kQuery, 0x01};
inline constexpr Key kSupplyVoltage{kMcu, kQuery, 0x0B};
inline constexpr Key kGsensorRead{kMcu, kQuery, 0x23};
inline constexpr Key kKeyEvent{kMcu, kEvent, 0x01};
inline constexpr Key kAlarmEvent{kMcu, kEvent, 0x03};
inline constexpr uint8_t kSleepKey = 0x81;

// The battery module's tunnel and the targets inside it.
inline constexpr Key kTunnel{0x80, 0x06, 0x01};
inline constexpr uint8_t kModule = 0x00;
inline constexpr uint8_t kBattery = 0x0A;

// The wire form of one frame for `key` carrying `payload`.
inline Bytes Wire(Key key, const Bytes& payload) {
    return wire::EncodeFrame(key.target, key.kind, key.command, payload);
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// An inner frame as it travels in the tunnel, unescaped: F1, target, kind, command,
// payload, CRC-8 of the four before, F2.
inline Bytes Inner(uint8_t target, uint8_t kind, uint8_t command, const Bytes& payload) {
    Bytes body{target, kind, command};
    body.insert(body.end(), payload.begin(), payload.end());
    return Concat({{0xF1}, body, {wire::Crc8(body), 0xF2}});
}

// A tunnel answer's payload: a leading byte that the library does not read, then the
// inner frame.
inline Bytes Carried(const Bytes& inner, uint8_t lead = 0x5C) { return Concat({{lead}, inner}); }

// A tunnel request's payload: the inner length field (little-endian, bytes F0 to F3
// counted twice, `adjust` added to spoil it), then the inner frame.
inline Bytes TunnelRequest(const Bytes& inner, int adjust = 0) {
    const auto escaped = std::ranges::count_if(inner, [](uint8_t b) { return b >= 0xF0 && b <= 0xF3; });
    const auto field = static_cast<uint16_t>(static_cast<int>(inner.size() + escaped) + adjust);
    return Concat({{static_cast<uint8_t>(field & 0xFF), static_cast<uint8_t>(field >> 8)}, inner});
}

// A battery event as the tunnel carries it: a leading byte, then the smart battery's
// event frame with `value`, its CRC spoiled when asked.
inline Bytes BatteryEvent(uint8_t value, bool good_crc = true, uint8_t lead = 0x33) {
    Bytes event = Carried(Inner(kBattery, kEvent, 0x01, {value}), lead);
    if (!good_crc) event[6] ^= 0x01;
    return event;
}

// Frames for every command code of `target` and `kind` that is not in `known`, each
// carrying `payload`: traffic that no waiting call may take as its answer.
inline Bytes FramesForUnknownCodes(uint8_t target, uint8_t kind, std::initializer_list<uint8_t> known,
                                   const Bytes& payload) {
    Bytes all;
    for (int code = 0; code <= 0xFF; ++code) {
        if (std::find(known.begin(), known.end(), code) != known.end()) continue;
        const Bytes frame = Wire({target, kind, static_cast<uint8_t>(code)}, payload);
        all.insert(all.end(), frame.begin(), frame.end());
    }
    return all;
}

}  // namespace morvane::test
