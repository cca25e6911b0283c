// The topics the publisher writes and their payloads (docs/publish-*.schema.json).
#pragma once

#include "event_history.h"

#include <cstdint>
#include <string>

namespace morvane::publish {

struct Topics {
    std::string availability;  // <prefix>/availability
    std::string state;         // <prefix>/state
    std::string event_prefix;  // <prefix>/event/, then the kind
};

// The prefix with %H replaced by the vehicle's id, else the host name.
Topics MakeTopics(const std::string& prefix, const std::string& vehicle_id);

std::string EventPayload(const Event& event);

// The one event that stands for `count` events of the backlog older than `max_age_days`
// that were not sent, the last of them `last`: its event_id is made of that one's, so
// that it is sent again with the same id.
inline constexpr const char* kSkippedKind = "publish";
std::string SkippedPayload(const Event& last, std::int64_t count, double max_age_days, double now);

std::string OnlinePayload();
std::string WillPayload();
// Going offline on purpose: `reason` the agent's reason for its shutdown, or "stopped".
std::string CleanOfflinePayload(const std::string& reason);

}  // namespace morvane::publish
