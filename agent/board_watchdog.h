// The board's hardware watchdog, fed by the agent while the system is healthy: switched on
// with [Watchdog] TimeoutSec= and read back, fed every half of it from the loop (so that
// a hung agent, loop or system stops the feeding and the board resets the computer),
// switched off on a clean stop, or kept on with RebootTimeoutSec= through a shutdown.
#pragma once

#include "agent_config.h"
#include "journal.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace morvane::agent {

class BoardWatchdog {
public:
    BoardWatchdog(const AgentConfig& config, Journal& journal);

    bool enabled() const { return enabled_; }
    // Seconds between feeds.
    double interval() const { return timeout_s_ / 2; }
    // Sets the time-out, switches the watchdog on and reads it back; after each connect.
    void TakeOver(double now);
    // Feeds it; a failure is logged once until a feed succeeds. False when it failed.
    bool Feed(double now);
    // On a clean stop: off, or on with RebootTimeoutSec= while the system goes down.
    void Release(bool shutting_down);

    // The state file's "watchdog" object: the agent's own while it feeds the watchdog, else
    // what the board's last reading (`board`, the status object) says of it.
    nlohmann::ordered_json State(const nlohmann::ordered_json& board) const;
    std::vector<std::string> Warnings() const { return warnings_; }

private:
    AgentConfig config_;
    Journal& journal_;
    const bool enabled_;
    const double timeout_s_;
    bool on_ = false;  // switched on and read back
    std::optional<double> last_fed_;
    bool failure_logged_ = false;
    std::vector<std::string> warnings_;
};

}  // namespace morvane::agent
