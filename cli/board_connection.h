// The line to the board for one run of the tool: opened before a command talks to the
// board, closed when the run ends. When it cannot be opened, the failure names every
// place tried, why each failed and what to do about it.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvane::cli {

// A line that could not be opened: the lines that explain it, for standard error, and the
// errno of the reason that decides.
class ConnectionFailure : public std::runtime_error {
public:
    ConnectionFailure(std::vector<std::string> lines, int error);
    const std::vector<std::string>& lines() const { return lines_; }
    int error() const { return error_; }
    // Prints each line as "morvane: <line>".
    void Print() const;

private:
    std::vector<std::string> lines_;
    int error_;
};

class BoardConnection {
public:
    // Opens `port` when one is named (--port: a device, or a daemon's socket), otherwise
    // the first that answers of the places the library looks, in its order: the daemon at
    // MORVANE_SOCKET; MORVANE_PORT alone when set; the daemon at its default socket, the
    // board's port and its udev name. Each place is opened on its own (ConnectPort), so
    // that a failure names each with its reason. Throws ConnectionFailure when none opens.
    explicit BoardConnection(const std::optional<std::string>& port);
    ~BoardConnection();
    BoardConnection(const BoardConnection&) = delete;
    BoardConnection& operator=(const BoardConnection&) = delete;
};

}  // namespace morvane::cli
