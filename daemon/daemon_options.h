// morvaned's command line.
#pragma once

#include "relay_messages.h"

#include <cstddef>
#include <optional>
#include <string>

namespace morvane::daemon {

using relay::kDefaultSocket;
inline constexpr std::size_t kDefaultMaxClients = 64;
inline constexpr std::size_t kMostMaxClients = 4096;

struct DaemonOptions {
    std::optional<std::string> port;  // else MORVANE_PORT, else the board's ports
    std::string socket = kDefaultSocket;
    std::optional<std::string> group;              // else the port's own group
    std::optional<std::string> read_only_socket;   // none: no read-only socket
    std::optional<std::string> read_only_group;    // else the read-only socket is for everyone
    std::size_t max_clients = kDefaultMaxClients;  // programs connected at once, per socket
};

enum class Parsed { kRun, kExitSuccess, kExitUsage };

// Fills `options`; prints --help, --version and usage errors itself.
Parsed ParseOptions(int argc, char** argv, DaemonOptions& options);

}  // namespace morvane::daemon
