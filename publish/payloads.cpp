/*
 * Builds the topic names and the JSON texts that go to the broker. MakeTopics() turns the
 * configured prefix into full topics; the payload functions keep no state and return one line of
 * JSON.
 */
#include "payloads.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace morvane::publish {
namespace {

std::string HostName() {
    char name[256] = {};
    // gethostname() need not end a name it cuts short; the zeroed last byte does.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

}  // namespace

Topics MakeTopics(const std::string& prefix, const std::string& vehicle_id) {
    const std::string vehicle = vehicle_id.empty() ? HostName() : vehicle_id;
    std::string expanded;
    for (std::size_t at = 0; at < prefix.size(); ++at) {
        // With the id v7, fleet/%H becomes fleet/v7. The inserted id is not scanned again, and a %
        // without H stays as it is.
        if (prefix[at] == '%' && at + 1 < prefix.size() && prefix[at + 1] == 'H') {
            expanded += vehicle;
            ++at;
        } else {
            expanded += prefix[at];
        }
    }
    return {expanded + "/availability", expanded + "/state", expanded + "/event/"};
}

std::string EventPayload(const Event& event) {
    nlohmann::json data = nlohmann::json::parse(event.data, nullptr, false);
    // With exceptions off, text that does not parse yields a discarded value, which is no object;
    // it becomes {}, as an array or a number does.
    if (!data.is_object()) data = nlohmann::json::object();
    const nlohmann::json payload = {
        {"event_id", event.event_id()}, {"boot_id", event.boot_id}, {"seq", event.seq},   {"time", event.time},
        {"kind", event.kind},           {"name", event.name},       {"text", event.text}, {"data", data},
    };
    // Invalid UTF-8 in an event becomes the replacement character; the default handler would
    // throw.
    return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string SkippedPayload(const Event& last, std::int64_t count, double max_age_days, double now) {
    char text[160];
    std::snprintf(text, sizeof text, "%lld events older than %g days were not sent", static_cast<long long>(count),
                  max_age_days);
    // `time` is the caller's `now`, while the last skipped event's own time goes into data as
    // last_time.
    const nlohmann::json payload = {
        {"event_id", last.event_id() + "-skipped"},
        {"boot_id", last.boot_id},
        {"seq", last.seq},
        {"time", now},
        {"kind", kSkippedKind},
        {"name", "backlog_skipped"},
        {"text", text},
        {"data", {{"count", count}, {"max_age_days", max_age_days}, {"last_time", last.time}}},
    };
    return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string OnlinePayload() { return R"({"state":"online"})"; }
std::string WillPayload() { return R"({"state":"offline"})"; }
// The reason sets a planned stop apart from the last will, which has none.
std::string CleanOfflinePayload(const std::string& reason) {
    return nlohmann::json{{"state", "offline"}, {"reason", reason}}.dump();
}

}  // namespace morvane::publish
