// The tool's own words for every usage error the argument parser finds: which command,
// what was wrong and what it accepts, and "did you mean" for a mistyped word.
#pragma once

#include "command_tree.h"

#include <string>

namespace morvane::cli {

// "morvane <command>: <what is wrong>\n" and where to read more.
std::string UsageMessage(const CommandTree& tree, const CLI::Error& error);

}  // namespace morvane::cli
