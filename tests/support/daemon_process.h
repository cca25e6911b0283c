// morvaned run as a separate process for the tests: on a given port, with its sockets in
// a fresh directory of its own, its log kept in a file there. Started, it is listening.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace morvane::test {

// What the daemon's process runs with beside its options.
struct DaemonSurroundings {
    unsigned long open_files = 0;          // its open-file limit; 0: the test's own
    std::vector<std::string> environment;  // NAME=VALUE, added to the test's own
};

class DaemonProcess {
public:
    // Starts `program` (morvaned) serving `port`; `extra` are further options. Waits until
    // its socket answers (10 s at most; running() tells).
    DaemonProcess(const std::string& program, const std::string& port, std::vector<std::string> extra = {},
                  DaemonSurroundings surroundings = {});
    ~DaemonProcess();
    DaemonProcess(const DaemonProcess&) = delete;
    DaemonProcess& operator=(const DaemonProcess&) = delete;

    const std::string& socket() const { return socket_; }
    const std::string& read_only_socket() const { return read_only_socket_; }
    const std::string& directory() const { return directory_; }
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Sends `signal` and waits for the end; the exit status (128 + signal when killed).
    int Stop(int signal = 15);
    // Everything it has logged so far.
    std::string Log() const;

private:
    std::string directory_;
    std::string socket_;
    std::string read_only_socket_;
    pid_t pid_ = -1;
};

// The daemon that the connected fixtures put between the library and the board, when the
// environment variable MORVANE_TEST_DAEMON names it; empty otherwise.
std::string DaemonUnderTest();

}  // namespace morvane::test
