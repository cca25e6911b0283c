// The commands that read the board and print what it reports: info, status, system, poe,
// and each noun's show ("morvane wwan", "morvane battery gpo show"), each a list of
// report sections.
#pragma once

#include "command_tree.h"

namespace morvane::cli {

void AddReadingCommands(CommandTree& tree);

// Adds --json to a reading command: `json` is set when it is given.
void AddJsonFlag(CLI::App& app, bool& json);

}  // namespace morvane::cli
