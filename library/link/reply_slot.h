// One request's reply record: a manual-reset event with the status and the reply bytes
// that the receive thread stores before it signals.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>

namespace morvane::link {

struct SlotKey {
    uint8_t target;
    uint8_t kind;
    uint8_t command;
};

// What a signalled slot held when the waiting transaction read it.
struct SlotReply {
    int32_t status = 0;
    std::size_t count = 0;
    std::array<uint8_t, 1024> bytes{};
    std::span<const uint8_t> Bytes() const { return {bytes.data(), count}; }
};

class ReplySlot {
public:
    // Status 0, event not signalled. Every request starts with this.
    void Reset();
    // Stores a status and reply bytes (at most the slot's capacity), then signals.
    void Complete(int32_t status, std::span<const uint8_t> bytes);
    // Signals without storing anything: the status stays as it is.
    void Signal();
    // Ends a wait in progress as a time-out: the line it waits on is gone.
    void Abandon();
    // Waits until signalled; copies status and bytes into `reply`. False on time-out
    // or when abandoned.
    bool WaitFor(std::chrono::milliseconds limit, SlotReply& reply);

private:
    std::mutex mutex_;
    std::condition_variable signalled_cv_;
    bool signalled_ = true;  // created signalled
    bool abandoned_ = false;
    std::atomic<bool> wake_hint_{true};  // signalled_ or abandoned_, readable without the mutex
    int32_t status_ = 0;
    std::size_t count_ = 0;
    std::array<uint8_t, 1024> bytes_{};
};

// The slot of the request identified by target, kind and command; null for a
// request the library never sends.
ReplySlot* FindSlot(SlotKey key);

}  // namespace morvane::link
