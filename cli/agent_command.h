// morvane agent: what morvane-agent sees and will do, read from its state file
// ($MORVANE_STATE_FILE, else /run/morvane/state.json) without touching the line.
#pragma once

#include "command_tree.h"

namespace morvane::cli {

void AddAgentCommand(CommandTree& tree);

}  // namespace morvane::cli
