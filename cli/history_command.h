// morvane history: what morvane-agent recorded, read from its database without the
// board. "morvane history [SERIES...]" prints the readings of a period, "morvane history
// events" the board's events and the agent's decisions.
#pragma once

#include "command_tree.h"

namespace morvane::cli {

void AddHistoryCommands(CommandTree& tree);

}  // namespace morvane::cli
