// morvane events: the board's sleep key, system alarms and battery-module events as
// they arrive, one line each (or one JSON object a line), until stopped.
#pragma once

#include "command_tree.h"

namespace morvane::cli {

void AddEventsCommand(CommandTree& tree);

}  // namespace morvane::cli
