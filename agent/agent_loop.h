// The agent's one event loop (sd-event): polls the board, hands its events and the time
// to the policy, acts through logind, feeds the board's watchdog, writes the state file
// and tells systemd how it is (READY=1, STATUS=, WATCHDOG=1), until SIGTERM or SIGINT.
#pragma once

#include "agent_config.h"
#include "recorder.h"

#include <string>

namespace morvane::agent {

struct AgentSetup {
    LoadedConfig config;
    std::string state_file;
};

// Runs the agent; its exit status.
int RunAgent(const AgentSetup& setup, Recorder& recorder);

}  // namespace morvane::agent
