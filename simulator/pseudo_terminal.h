// A pseudo-terminal pair: the board plays on the master side, the library opens the
// slave device by its path.
#pragma once

#include <string>

namespace morvane::sim {

class PseudoTerminal {
public:
    // Opens a new pair in raw mode; throws std::system_error when the system has none.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int master_fd() const { return master_fd_; }
    const std::string& slave_path() const { return slave_path_; }

    // Closes the master side, as an unplugged cable would: the slave sees a hang-up.
    void Hangup();

private:
    int master_fd_ = -1;
    int slave_keepalive_fd_ = -1;  // keeps the line up between the library's connections
    std::string slave_path_;
};

}  // namespace morvane::sim
