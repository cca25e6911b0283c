// The command-line tool run as a user runs it: a separate process, its standard output
// and error captured, its exit status returned. The board's port is always named
// through MORVANE_PORT, so that no test ever reaches a real serial device of the host.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace morvane::test {

struct Finished {
    int exit_code;  // 128 + the signal when it was killed
    std::string out;
    std::string err;
};

class MorvaneProcess {
public:
    // Starts MORVANE_CLI with `args` and MORVANE_PORT set to `port`.
    MorvaneProcess(const std::vector<std::string>& args, const std::string& port);
    ~MorvaneProcess();
    MorvaneProcess(const MorvaneProcess&) = delete;
    MorvaneProcess& operator=(const MorvaneProcess&) = delete;

    // The next line of standard output, without its newline; nothing when none came
    // within `wait` or the output ended.
    std::optional<std::string> ReadLine(std::chrono::milliseconds wait);
    void Signal(int signal);
    // Waits for the end (killing the process after `limit`) and returns what it printed.
    Finished Wait(std::chrono::milliseconds limit = std::chrono::seconds(60));

private:
    // Reads what is there within `wait`; false when both outputs have ended.
    bool Pump(std::chrono::milliseconds wait);

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::string out_;
    std::size_t out_read_ = 0;  // of out_, what ReadLine has returned
    std::string err_;
};

// Runs the tool to its end.
Finished RunMorvane(const std::vector<std::string>& args, const std::string& port);

}  // namespace morvane::test
