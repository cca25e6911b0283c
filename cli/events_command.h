// morvane events: the board's sleep key, system alarms and battery-module events as
// they arrive, one line each (or one JSON object a line), until stopped. It opens the
// line itself (from --port, `port`), keeps an eye on it, and with --reconnect opens it
// again when it goes away.
#pragma once

#include "command_tree.h"

#include <optional>
#include <string>

namespace morvane::cli {

void AddEventsCommand(CommandTree& tree, const std::optional<std::string>& port);

}  // namespace morvane::cli
