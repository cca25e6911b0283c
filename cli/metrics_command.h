// morvane metrics: every reading of the board in the Prometheus text exposition format,
// for node exporter's textfile collector (--output writes the file atomically). It opens
// the line itself, so that a board it cannot reach still gives morvane_up 0.
#pragma once

#include "command_tree.h"

#include <optional>
#include <string>

namespace morvane::cli {

void AddMetricsCommand(CommandTree& tree, const std::optional<std::string>& port);

}  // namespace morvane::cli
