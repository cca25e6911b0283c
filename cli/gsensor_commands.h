// gsensor read REG [COUNT] and gsensor write REG VALUE...: the G-sensor's registers by
// number or name.
#pragma once

#include "command_tree.h"

namespace morvane::cli {

void AddGsensorCommands(CommandTree& tree);

}  // namespace morvane::cli
