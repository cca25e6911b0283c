// The commands that read the board and print what it reports: info, status, system, poe,
// and each noun's show ("morvane wwan", "morvane battery gpo show"), each a list of
// report sections.
#pragma once

#include "command_tree.h"

namespace morvane::cli {

void AddReadingCommands(CommandTree& tree);

// Adds --json (-j) to a command that prints: it sets the tree's json().
void AddJsonFlag(CommandTree& tree, CLI::App& app);

}  // namespace morvane::cli
