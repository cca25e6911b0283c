// The one request on the wire and where its reply goes. The transaction lock keeps a
// single request outstanding, so the link needs no table of replies: the transaction
// says which frame would answer it, the receive thread offers it every frame, and the
// frame that answers is stored and wakes the waiting caller. A frame that answers
// nothing pending (another command, target or kind, or a reply that comes after its
// caller stopped waiting) is left to the link's sink for unsolicited frames.
#pragma once

#include "frame_codec.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

namespace morvane::link {

// Tells, for a frame of the expected target, kind and command, whether its payload is
// the answer (the tunnel carries battery events under the same header as its answers).
using AnswerTest = bool (*)(std::span<const uint8_t> payload);

// The frame that answers a request.
struct Expected {
    uint8_t target;
    uint8_t kind;
    std::optional<uint8_t> command;  // none: any command byte
    AnswerTest answers = nullptr;    // none: any payload
};

// The payload of the frame that answered.
struct Reply {
    std::size_t count = 0;
    std::array<uint8_t, wire::kMaxCollected> bytes{};
    std::span<const uint8_t> Bytes() const { return {bytes.data(), count}; }
};

class PendingRequest {
public:
    // From now on a frame as `expected` answers; a wait abandoned before is forgotten.
    void Expect(const Expected& expected);
    // Nothing is pending any more: a late answer goes to the sink.
    void Forget();
    // Receive thread: true when `frame` answers the pending request (it is then stored
    // and the caller woken).
    bool Offer(const wire::DecodedFrame& frame);
    // Ends a wait in progress as a time-out: the line it waits on is gone.
    void Abandon();
    // Waits for the answer at most `limit` and copies it into `reply`. False on time-out
    // or when abandoned.
    bool WaitFor(std::chrono::milliseconds limit, Reply& reply);

private:
    std::mutex mutex_;
    std::condition_variable answered_cv_;
    std::optional<Expected> expected_;
    bool answered_ = false;
    bool abandoned_ = false;
    std::atomic<bool> wake_hint_{false};  // answered_ or abandoned_, readable without the mutex
    Reply answer_;
};

}  // namespace morvane::link
