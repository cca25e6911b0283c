// morvaned's reading of a program's stream: the message collector and the request check,
// then the read-only rule and the answer rule on what passed; and the counters' reading.
// Fed in one piece and split at any point, the stream gives the same messages and goes
// bad at the same point; no body is ever longer than the limit; a request that passes is
// one well-formed frame and comes back the same when written out again; whatever a
// read-only socket lets through asks for an answer; counters and a port's reason that
// parse are written back to the same bytes.
#include "relay_messages.h"
#include "answer_rule.h"
#include "property.h"
#include "read_only_requests.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using namespace morvane;
using Bytes = std::vector<uint8_t>;

struct Read {
    std::vector<std::pair<relay::Type, Bytes>> messages;
    bool bad = false;
};

// Feeds `parts` in turn to one collector, as a socket's reads would come.
Read Collect(std::initializer_list<std::span<const uint8_t>> parts) {
    relay::MessageCollector collector(relay::kClientTypes);
    Read read;
    for (std::span<const uint8_t> bytes : parts) {
        while (!bytes.empty() && !read.bad) {
            const auto step = collector.Feed(bytes);
            PROPERTY(step.consumed <= bytes.size() &&
                     (step.consumed > 0 || step.outcome == relay::MessageCollector::Outcome::kBad));
            bytes = bytes.subspan(step.consumed);
            if (step.outcome == relay::MessageCollector::Outcome::kBad) read.bad = true;
            if (step.outcome == relay::MessageCollector::Outcome::kMessage) {
                PROPERTY(collector.Body().size() <= relay::kMaxBody);
                read.messages.emplace_back(collector.MessageType(),
                                           Bytes(collector.Body().begin(), collector.Body().end()));
            }
        }
    }
    return read;
}

void CheckRequest(const Bytes& body) {
    std::array<uint8_t, wire::kMaxCollected> scratch;
    const auto request = relay::ParseRequest(body, scratch);
    if (!request) return;
    PROPERTY(request->frame.front() == wire::FRAME_START && request->frame.back() == wire::FRAME_END);
    const auto& frame = request->decoded;
    if (wire::ReadOnlyAllows(frame)) PROPERTY(wire::AnswerRuleFor(frame.target, frame.kind, frame.command).has_value());
    // Written out again, it reads back the same.
    const Bytes message = relay::Message(relay::Type::kRequest, request->frame);
    const Read again = Collect({message});
    PROPERTY(!again.bad && again.messages.size() == 1 && again.messages[0].second == body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::size_t split = input.ConsumeIntegralInRange<std::size_t>(0, size);
    const Bytes stream = input.ConsumeRemainingBytes<uint8_t>();
    const std::span<const uint8_t> all(stream);
    const std::size_t at = std::min(split, all.size());
    const Read whole = Collect({all});
    const Read parts = Collect({all.first(at), all.subspan(at)});
    PROPERTY(whole.bad == parts.bad && whole.messages == parts.messages);
    for (const auto& [type, body] : whole.messages) {
        PROPERTY(type == relay::Type::kRequest || type == relay::Type::kCountersRequest);
        CheckRequest(body);
        if (const auto counters = relay::ParseCounters(body)) PROPERTY(relay::CountersBody(*counters) == body);
        if (const auto reason = relay::ParseUnavailable(body)) PROPERTY(relay::UnavailableBody(*reason) == body);
    }
    return 0;
}
