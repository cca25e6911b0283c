// Which frame answers a request, and how long the request may hold the line, worked out
// from the request's own header: the library and morvaned both take it from here, so
// that neither trusts anything else to say it. Frames carry no sequence number, so an
// answer is told by its header: the request's target, kind and command. The battery
// tunnel answers under one header whatever the inner command, and carries the module's
// events under that header too: there only a payload that IsTunnelAnswer takes will do.
// No rule ever takes an event frame, so an event always reaches everyone.
#pragma once

#include "frame_codec.h"
#include "inner_frame.h"
#include "wire_protocol.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace morvane::wire {

inline constexpr std::chrono::milliseconds kAnswerWait{1000};
inline constexpr std::chrono::milliseconds kTunnelAnswerWait{2000};
// After a request that got no answer in its wait, the line is left to settle this long
// before the next request goes out: an answer that comes late meanwhile reaches nobody
// as an answer. Later than this, a late answer is indistinguishable from the next
// request's own (the protocol's own limit).
inline constexpr std::chrono::milliseconds kLateAnswerGrace{250};

struct AnswerRule {
    uint8_t target;
    uint8_t kind;
    std::optional<uint8_t> command;  // none: any command byte
    bool tunnel_answer;              // only a payload that IsTunnelAnswer takes
    std::chrono::milliseconds wait;

    bool AnsweredBy(const DecodedFrame& frame) const {
        return frame.target == target && frame.kind == kind && (!command || frame.command == *command) &&
               (!tunnel_answer || IsTunnelAnswer(frame.payload));
    }
};

// The rule for a request of this header; nothing for a kind that asks nothing (events
// and kinds the board does not take), which is never put on the line.
constexpr std::optional<AnswerRule> AnswerRuleFor(uint8_t target, uint8_t kind, uint8_t command) {
    if (target == TARGET_EXBAT && kind == KIND_TUNNEL) {
        return AnswerRule{target, kind, std::nullopt, true, kTunnelAnswerWait};
    }
    if (kind == KIND_QUERY || kind == KIND_CONTROL) return AnswerRule{target, kind, command, false, kAnswerWait};
    return std::nullopt;
}

}  // namespace morvane::wire
