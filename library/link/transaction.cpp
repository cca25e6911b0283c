#include "transaction.h"

#include "answer_rule.h"
#include "device_link.h"
#include "never_destroyed.h"

namespace morvane::link {

TicketLock& Transaction::Lock() { return NeverDestroyed<TicketLock>(); }

Transaction::Transaction() : lock_(Lock()) {}

bool Transaction::LinkOpen() const { return DeviceLink::Instance().IsOpen(); }

Exchanged Transaction::Exchange(const Request& request, Reply& reply) {
    // The local shared_ptr keeps the line alive through the whole wait, even if the link lets go
    // of it meanwhile.
    const std::shared_ptr<LineReader> line = DeviceLink::Instance().Line();
    const auto rule = wire::AnswerRuleFor(request.target, request.kind, request.command);
    if (!line || !rule) return Exchanged::kWriteFailed;
    std::array<uint8_t, wire::MaxEncodedSize(kMaxRequestPayload)> frame;
    const std::size_t length =
        wire::EncodeFrame(request.target, request.kind, request.command, request.Payload(), frame);
    return line->Exchange(std::span(frame).first(length), *rule, reply);
}

Exchanged Transaction::ReadDaemonCounters(std::vector<relay::Counter>& counters) {
    const std::shared_ptr<LineReader> line = DeviceLink::Instance().Line();
    return line ? line->ReadDaemonCounters(counters) : Exchanged::kWriteFailed;
}

}  // namespace morvane::link
