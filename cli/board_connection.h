// The line to the board for one run of the tool: opened before a command talks to the
// board, closed when the run ends. When it cannot be opened, the failure says why and
// what to do about it.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvane::cli {

// A port that could not be opened: the lines that explain it, for standard error.
class ConnectionFailure : public std::runtime_error {
public:
    explicit ConnectionFailure(std::vector<std::string> lines);
    const std::vector<std::string>& lines() const { return lines_; }
    // Prints each line as "morvane: <line>".
    void Print() const;

private:
    std::vector<std::string> lines_;
};

class BoardConnection {
public:
    // Opens `port` when one is named (--port), otherwise what the library opens by itself
    // (MORVANE_PORT, then its default ports). Throws ConnectionFailure when it cannot.
    explicit BoardConnection(const std::optional<std::string>& port);
    ~BoardConnection();
    BoardConnection(const BoardConnection&) = delete;
    BoardConnection& operator=(const BoardConnection&) = delete;
};

}  // namespace morvane::cli
