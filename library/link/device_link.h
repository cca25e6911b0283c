// The library's one serial connection: port, receive thread and run flag, plus the
// transaction that every export runs over it.
#pragma once

#include "Morvane.h"
#include "frame_codec.h"
#include "reply_slot.h"
#include "serial_port.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace morvane::link {

class DeviceLink {
public:
    // The process-wide link (never destroyed; the library's unload hook disconnects it).
    static DeviceLink& Instance();

    // Opens `device`, or with null the port that MORVANE_PORT or the defaults name.
    int32_t Connect(const char* device);
    void Disconnect();

    bool IsOpen() const;
    // Writes one complete frame within the port's write limit; false when the port is
    // closed or the write fails.
    bool Write(std::span<const uint8_t> frame) const;

    // The slot a transaction waits on, so that a disconnect or a line that hangs up
    // ends that wait at once instead of at its time limit.
    void BeginWait(ReplySlot& slot);
    void EndWait();

private:
    DeviceLink() = default;
    void StopReceiver();
    void AbandonWait();
    std::shared_ptr<const SerialPort> Port() const;

    std::mutex control_mutex_;       // serialises Connect and Disconnect
    mutable std::mutex port_mutex_;  // guards port_ for the transactions
    std::shared_ptr<const SerialPort> port_;
    std::thread receiver_;
    int wake_fd_ = -1;
    std::atomic<bool> run_flag_{false};
    std::mutex wait_mutex_;  // guards awaited_
    ReplySlot* awaited_ = nullptr;
};

inline constexpr std::chrono::milliseconds kReplyWait{1000};
inline constexpr std::chrono::milliseconds kTunnelReplyWait{2000};

inline constexpr std::size_t kMaxRequestPayload = 256;

// One request payload, built by an export's preparation step into a zeroed buffer.
struct RequestPayload {
    std::array<uint8_t, kMaxRequestPayload> bytes{};
    std::size_t length = 0;
    std::span<const uint8_t> Bytes() const { return {bytes.data(), length}; }
};

// The library-wide lock that keeps one transaction on the wire at a time. Recursive:
// the battery exports take it again inside their tunnel transaction.
std::recursive_mutex& TransactionLock();

// The part of a transaction after the argument checks: encode, write, wait for the
// slot and read it. Returns the slot's status (with `reply` filled), or
// RC_WRITE_FAILED / RC_TIMEOUT.
int32_t ExchangeFrame(SlotKey key, ReplySlot& slot, const RequestPayload& payload,
                      std::chrono::milliseconds wait, SlotReply& reply);

// A whole transaction: lock, reset the slot, check the link, then `prepare` (argument
// checks in order, filling the payload; anything but RC_SUCCESS ends the call), send
// and wait, and on status 1 hand the reply to `deliver` (which writes the outputs and
// may turn the result into another code).
template <class Prepare, class Deliver>
int32_t Transact(SlotKey key, std::chrono::milliseconds wait, Prepare&& prepare, Deliver&& deliver) {
    std::lock_guard lock(TransactionLock());
    ReplySlot& slot = *FindSlot(key);
    slot.Reset();
    if (!DeviceLink::Instance().IsOpen()) return RC_NOT_CONNECTED;
    RequestPayload payload;
    if (const int32_t checked = prepare(payload); checked != RC_SUCCESS) return checked;
    SlotReply reply;
    const int32_t status = ExchangeFrame(key, slot, payload, wait, reply);
    if (status != RC_SUCCESS) return status;
    return deliver(static_cast<const SlotReply&>(reply));
}

}  // namespace morvane::link
