// The agent's state file as the tool reads it: $MORVANE_STATE_FILE, else
// /run/morvane/state.json; fresh while it is at most 10 s old.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace morvane::cli {

struct AgentState {
    std::string path;
    nlohmann::ordered_json document;  // null when it cannot be read
    bool fresh = false;
    double now = 0;  // epoch seconds, when it was read

    bool readable() const { return document.is_object(); }
    // The time-out of the board's watchdog the agent feeds, when a fresh file says it does.
    std::optional<int> FedWatchdogTimeout() const;
    int pid() const;
};

AgentState ReadAgentState();

// The member `key` of `object`; null when it is not an object or has no such member.
const nlohmann::ordered_json& Member(const nlohmann::ordered_json& object, const char* key);

}  // namespace morvane::cli
