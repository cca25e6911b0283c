// The agent's state file, replaced whole by the agent after each poll.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace morvane::publish {

inline constexpr const char* kDefaultStateFile = "/run/morvane/state.json";
// Older than this the file says nothing of now: the agent polls well within it.
inline constexpr double kStateStaleAfterS = 10;

struct AgentState {
    bool fresh = false;     // there, whole, and written within kStateStaleAfterS
    nlohmann::json object;  // the file's object as it stands (null when not fresh)
    std::optional<bool> ignition;
    bool pending = false;        // an action is pending
    bool requested = false;      // ... and has been asked of logind
    std::string pending_action;  // poweroff, suspend, hibernate
    std::string pending_reason;  // ignition_off, lower_voltage, ...

    // What a change of which is news: the ignition and the pending action.
    bool SameNews(const AgentState& other) const;
};

AgentState ReadAgentState(const std::string& path, double now);

}  // namespace morvane::publish
