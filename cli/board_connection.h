// The line to the board for one run of the tool: opened before a command talks to the
// board, closed when the run ends.
#pragma once

#include <optional>
#include <string>

namespace morvane::cli {

class BoardConnection {
public:
    // Opens `port` when one is named (--port), otherwise what the library opens by itself
    // (MORVANE_PORT, then its default ports). Throws BoardFailure when it cannot.
    explicit BoardConnection(const std::optional<std::string>& port);
    ~BoardConnection();
    BoardConnection(const BoardConnection&) = delete;
    BoardConnection& operator=(const BoardConnection&) = delete;
};

}  // namespace morvane::cli
