// Turns a frame the board is about to send into the bytes that go on the line, spoiled
// by a fault when one applies, with the delay before sending them.
#pragma once

#include "fault_plan.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvane::sim {

// A battery-module frame carried inside a tunnel frame.
struct InnerFrame {
    uint8_t target;
    uint8_t kind;
    uint8_t command;
    std::vector<uint8_t> payload;
};

struct OutgoingFrame {
    std::string name;         // the command it answers or the event it carries
    bool is_reply = true;     // false for events
    bool is_control = false;  // its (inner) payload is an acknowledgement byte
    uint8_t target = 0;
    uint8_t kind = 0;
    uint8_t command = 0;
    std::vector<uint8_t> payload;     // unused when `inner` is set
    std::optional<InnerFrame> inner;  // for tunnel frames that carry a battery frame
};

struct Transmission {
    std::vector<uint8_t> wire;  // empty: nothing is sent
    std::chrono::milliseconds delay{0};
    bool hang_up = false;  // drop the line instead of sending
};

// The tunnel payload for `inner`: the leading byte that says it carries a battery frame,
// then the unescaped inner frame, its CRC spoiled when asked.
std::vector<uint8_t> TunnelPayload(const InnerFrame& inner, bool corrupt_crc = false);

Transmission Shape(OutgoingFrame frame, std::optional<Fault> fault);

}  // namespace morvane::sim
