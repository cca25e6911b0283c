/*
 * Loads the agent's state file, checks that it has the expected shape and judges its age. A file
 * that fails any check leaves the document null, and Member passes null through, so the accessors
 * also work on a state that could not be read.
 */
#include "agent_state.h"

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace morvane::cli {
namespace {

// A reader that does not know the agent's PollSec= counts the file stale after this long.
constexpr double kStaleSeconds = 10;

}  // namespace

// The static null lets a reference be returned for a missing key. A found member lives only as
// long as `object`, so don't pass a temporary.
const nlohmann::ordered_json& Member(const nlohmann::ordered_json& object, const char* key) {
    static const nlohmann::ordered_json null;
    if (!object.is_object() || !object.contains(key)) return null;
    return object[key];
}

AgentState ReadAgentState() {
    AgentState state;
    const char* named = std::getenv("MORVANE_STATE_FILE");
    state.path = named && *named ? named : "/run/morvane/state.json";
    state.now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::ifstream in(state.path);
    if (!in) return state;
    // With exceptions off, bad JSON gives a discarded value, which the is_object() test below
    // rejects.
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(in, nullptr, false);
    if (!document.is_object() || !Member(document, "time").is_number() || !Member(document, "agent").is_object())
        return state;
    state.document = std::move(document);
    // An age of exactly 10 s is still fresh.
    state.fresh = state.now - state.document["time"].get<double>() <= kStaleSeconds;
    return state;
}

std::optional<int> AgentState::FedWatchdogTimeout() const {
    const auto& watchdog = Member(Member(document, "agent"), "watchdog");
    if (!fresh || Member(watchdog, "owner") != "agent" || !Member(watchdog, "timeout_s").is_number_integer())
        return std::nullopt;
    return Member(watchdog, "timeout_s").get<int>();
}

int AgentState::pid() const {
    const auto& pid = Member(Member(document, "agent"), "pid");
    return pid.is_number_integer() ? pid.get<int>() : 0;
}

}  // namespace morvane::cli
