/*
 * Reads the agent's state file into an AgentState. A file that is missing, not valid JSON, without
 * a numeric time or too old gives the default state, which is not fresh. Past those tests each
 * field is taken only if it has the expected type, so one odd field does not spoil the others.
 */
#include "agent_state.h"

#include "atomic_file.h"

namespace morvane::publish {

// `object` is left out, so a new time or reading alone is not news.
bool AgentState::SameNews(const AgentState& other) const {
    return fresh == other.fresh && ignition == other.ignition && pending == other.pending &&
           requested == other.requested && pending_action == other.pending_action &&
           pending_reason == other.pending_reason;
}

AgentState ReadAgentState(const std::string& path, double now) {
    AgentState state;
    const auto text = ReadWholeFile(path);
    if (!text) return state;
    // With exceptions off, bad JSON gives a discarded value, which is_object() refuses.
    nlohmann::json object = nlohmann::json::parse(*text, nullptr, false);
    if (!object.is_object() || !object.contains("time") || !object["time"].is_number()) return state;
    // With now at 1000, a time of 990 still passes and 989 does not.
    if (now - object["time"].get<double>() > kStateStaleAfterS) return state;
    state.fresh = true;
    const nlohmann::json& board = object.value("board", nlohmann::json());
    if (board.is_object() && board.contains("system") && board["system"].is_object()) {
        const nlohmann::json& ignition = board["system"].value("ignition", nlohmann::json());
        if (ignition.is_boolean()) state.ignition = ignition.get<bool>();
    }
    const nlohmann::json& agent = object.value("agent", nlohmann::json());
    if (agent.is_object() && agent.contains("pending") && agent["pending"].is_object()) {
        const nlohmann::json& pending = agent["pending"];
        state.pending = true;
        state.requested = pending.contains("requested") && pending["requested"] == true;
        if (pending.contains("action") && pending["action"].is_string()) state.pending_action = pending["action"];
        if (pending.contains("reason") && pending["reason"].is_string()) state.pending_reason = pending["reason"];
    }
    // Moved last, once everything has been read from it.
    state.object = std::move(object);
    return state;
}

}  // namespace morvane::publish
