// morvane completion bash: a bash completion script written from the command tree, so
// that it knows every command and option the tool has.
#pragma once

#include "command_tree.h"

namespace morvane::cli {

void AddBashCompletion(CommandTree& tree);

}  // namespace morvane::cli
