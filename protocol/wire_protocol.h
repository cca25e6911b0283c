// The facts of the serial protocol that both ends share: the frame's marker bytes, who
// is addressed and how, the events and their values and the battery tunnel's layout
// (the G-sensor's limits are the board vocabulary's). The library and the simulated
// board take them from here; the public header exposes none of them. The commands are in
// command_catalog.h; the simulated board keeps its own table to check them against.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvane::wire {

// ---- Frames: 0xF1, escaped body (target, kind, command, payload, CRC-8), 0xF2 ----
inline constexpr uint8_t FRAME_START = 0xF1;
inline constexpr uint8_t FRAME_END = 0xF2;
inline constexpr uint8_t FRAME_ESCAPE = 0xF0;
// The escaped bytes: 0xF0 to 0xF3 travel as 0xF0 followed by their offset from 0xF0.
inline constexpr uint8_t kLastEscaped = 0xF3;
// A receiver never collects more escaped bytes than this between start and end.
inline constexpr std::size_t kMaxCollected = 1024;

// ---- Who a frame is for, and what it is ----
inline constexpr uint8_t TARGET_MCU = 0x00;
inline constexpr uint8_t TARGET_POE = 0x0B;
inline constexpr uint8_t TARGET_EXBAT = 0x80;  // the tunnel to the battery module

inline constexpr uint8_t KIND_QUERY = 0x02;
inline constexpr uint8_t KIND_CONTROL = 0x03;
inline constexpr uint8_t KIND_EVENT = 0x04;
inline constexpr uint8_t KIND_TUNNEL = 0x06;

// ---- Events of the MCU (target TARGET_MCU, kind KIND_EVENT, one payload byte) ----
inline constexpr uint8_t EVENT_KEY = 0x01;
inline constexpr uint8_t EVENT_SYSTEM_ALARM = 0x03;
inline constexpr uint8_t KEY_SLEEP = 0x81;  // the one key value passed on

// ---- The battery tunnel (target TARGET_EXBAT, kind KIND_TUNNEL) ----
// Inside, one inner frame in the frame layout but unescaped: 0xF1, inner target, kind,
// command, payload, CRC-8, 0xF2. A request's payload is a 16-bit little-endian length
// field (bytes 0xF0 to 0xF3 counted twice) and the inner frame; an answer's payload is
// one leading byte and the inner frame, or the leading byte alone when the MCU has no
// battery frame to give.
inline constexpr uint8_t kTunnelCommand = 0x01;
inline constexpr std::size_t kTunnelLengthField = 2;
inline constexpr std::size_t kTunnelLeadingBytes = 1;
inline constexpr uint8_t kTunnelForwarded = 0x01;  // the leading byte the simulated MCU sends
inline constexpr uint8_t kTunnelNoFrame = 0x00;

inline constexpr uint8_t EXBAT_TARGET_MODULE = 0x00;         // the module's controller
inline constexpr uint8_t EXBAT_TARGET_SMART_BATTERY = 0x0A;  // the battery inside it
inline constexpr uint8_t kBatteryEventCommand = 0x01;        // smart battery, KIND_EVENT, one value byte

}  // namespace morvane::wire
