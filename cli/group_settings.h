// The settings that are one switch or level of a group: "<noun> set [MEMBER] VALUE", each
// group a row of data (its calls, its members and the words each member takes).
#pragma once

#include "command_tree.h"

namespace morvane::cli {

void AddGroupSettings(CommandTree& tree);

}  // namespace morvane::cli
