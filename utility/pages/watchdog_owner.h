// Who feeds the board's watchdog, as Config 1 shows it beside the watchdog settings:
// morvane-agent, read from its state file ($MORVANE_STATE_FILE, else
// /run/morvane/state.json, fresh while at most 10 s old), or nothing.
#pragma once

#include <QString>
#include <optional>

namespace morvane::utility {

// The time-out of the watchdog morvane-agent feeds, when its fresh state file says it does.
std::optional<int> AgentFedWatchdogTimeout();

// The line for the agent's feeding and the board's watchdog as the page shows it: the
// agent's feeding interval, a warning when the watchdog is on and nothing feeds it, else
// nothing.
QString WatchdogOwnerText(std::optional<int> fed_timeout, bool board_watchdog_enabled);

}  // namespace morvane::utility
