// The commands that change the board: one switch or level of a group ("wwan set 1 on",
// "gpo set 2 high"), the watchdog, the clock and the wake-up alarm, the SIM routing,
// and the board-wide actions (save, defaults).
#pragma once

#include "command_tree.h"

namespace morvane::cli {

void AddSettingCommands(CommandTree& tree);

}  // namespace morvane::cli
