// Assembles frames from a byte stream: hunts for FRAME_START, restarts on a second
// one, completes on FRAME_END, and reports an overflow past kMaxCollected bytes.
#pragma once

#include "wire_protocol.h"

#include <array>
#include <cstdint>
#include <span>

namespace morvane::wire {

class FrameCollector {
public:
    enum class Outcome { kNothing, kFrame, kOverflow };

    // Consumes bytes from `input` up to and including the byte that completes a frame
    // or overflows; returns how many were consumed and what happened. After kFrame,
    // Collected() holds the escaped bytes until the next call.
    struct Step {
        std::size_t consumed;
        Outcome outcome;
    };
    Step Feed(std::span<const uint8_t> input);

    std::span<const uint8_t> Collected() const { return {buffer_.data(), count_}; }

private:
    bool hunting_ = true;
    std::size_t count_ = 0;
    std::array<uint8_t, kMaxCollected> buffer_{};
};

}  // namespace morvane::wire
