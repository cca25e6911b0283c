// The command-line tool run as a user runs it: a separate process, its standard output
// and error captured, its exit status returned. The board's port is always named
// through MORVANE_PORT, so that no test ever reaches a real serial device of the host.
#pragma once

#include <chrono>
#include <memory>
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
    // Starts `command` (a program's path and its arguments) in the same way: the tool under
    // another name, or behind a program such as setpriv.
    static std::unique_ptr<MorvaneProcess> Command(const std::vector<std::string>& command, const std::string& port);
    ~MorvaneProcess();
    MorvaneProcess(const MorvaneProcess&) = delete;
    MorvaneProcess& operator=(const MorvaneProcess&) = delete;

    // The next line of standard output, without its newline; nothing when none came
    // within `wait` or the output ended.
    std::optional<std::string> ReadLine(std::chrono::milliseconds wait);
    // The same for standard error.
    std::optional<std::string> ReadErrorLine(std::chrono::milliseconds wait);
    void Signal(int signal);
    pid_t pid() const { return pid_; }
    // Waits for the end (killing the process after `limit`) and returns what it printed.
    Finished Wait(std::chrono::milliseconds limit = std::chrono::seconds(60));

private:
    struct FullCommand {};
    MorvaneProcess(FullCommand, const std::vector<std::string>& command, const std::string& port);

    // Reads what is there within `wait`; false when both outputs have ended.
    bool Pump(std::chrono::milliseconds wait);
    std::optional<std::string> NextLine(const std::string& text, std::size_t& read, std::chrono::milliseconds wait);

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::string out_;
    std::size_t out_read_ = 0;  // of out_, what ReadLine has returned
    std::string err_;
    std::size_t err_read_ = 0;  // of err_, what ReadErrorLine has returned
};

// Runs the tool to its end.
Finished RunMorvane(const std::vector<std::string>& args, const std::string& port);

// A command of the tool ("battery gpo set") and its help text.
struct ToolCommand {
    std::string path;
    std::string help;
};

// Every command and noun of the tool, from its help texts followed down.
std::vector<ToolCommand> ListCommands();

// Runs the tool as another user (nobody) when the test runs as root, so that file
// permissions apply; otherwise as it is.
Finished RunMorvaneUnprivileged(const std::vector<std::string>& args, const std::string& port);

}  // namespace morvane::test
