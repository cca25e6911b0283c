#include "transaction.h"

#include "device_link.h"

namespace morvane::link {
namespace {

std::mutex& TransactionLock() {
    static std::mutex* const lock = new std::mutex;  // never destroyed: exports may run during exit
    return *lock;
}

}  // namespace

Transaction::Transaction() : lock_(TransactionLock()) {}

bool Transaction::LinkOpen() const { return DeviceLink::Instance().IsOpen(); }

Exchanged Transaction::Exchange(const Request& request, const Expected& expected, std::chrono::milliseconds wait,
                                Reply& reply) {
    DeviceLink& link = DeviceLink::Instance();
    std::array<uint8_t, wire::MaxEncodedSize(kMaxRequestPayload)> frame;
    const std::size_t length = wire::EncodeFrame(request.target, request.kind, request.command, request.Payload(), frame);
    PendingRequest& pending = link.Pending();
    // Expected before the write, so that a hang-up right after it still ends the wait.
    pending.Expect(expected);
    const bool written = link.Write(std::span(frame).first(length));
    const bool answered = written && link.IsOpen() && pending.WaitFor(wait, reply);
    pending.Forget();
    if (!written) return Exchanged::kWriteFailed;
    return answered ? Exchanged::kAnswered : Exchanged::kTimedOut;
}

}  // namespace morvane::link
