// What a library result means to the user of the tool: the code's name and the
// library's text for it, and the exit code it gives.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace morvane::cli {

enum ExitCode : int {
    kExitSuccess = 0,
    kExitBoardFailed = 1,   // the board failed, refused or did not answer
    kExitUsage = 2,         // bad arguments: nothing was sent
    kExitNoConnection = 3,  // no port, or the line went away
    kExitReadOnly = 4,      // a setting refused by the daemon's read-only socket: nothing reached the board
    kExitCannotWrite = 5,   // the output file could not be written
    kExitRefused = 6,       // refused by the tool: the setting would stop morvane-agent's feeding of the watchdog
    kExitNoHistory = 7,     // the history database could not be read
};

// "RC_TIMEOUT", or "status 2" for a control the board refused.
std::string ResultName(int32_t result);

// "RC_TIMEOUT: <the library's text>", or "status 2: <text>" for a refused control.
std::string DescribeResult(int32_t result);

// True when the line to the board is gone: no connection, or a write that failed (the
// library refuses to write once the device has gone away).
bool LineIsGone(int32_t result);

// After a call that got no reply in time: whether the line went away during it (the
// call then ends at once) rather than the board staying silent. One query tells: it
// fails at once when the line is gone, and waits for its reply otherwise.
bool LineWentAway();

// The exit code a failed call gives: no connection for a line that is gone, also when
// it went away during the call; the read-only socket's refusal; the board's failure for
// everything else.
ExitCode ExitCodeFor(int32_t result);

// Prints "morvane: <call>: <description>" on standard error.
void PrintFailure(std::string_view call, int32_t result);

// Says on standard error that the line to the board is gone.
void PrintLineGone();

// For a command that ends at a failed call: prints the failure, and that the line is
// gone when it went away during the call; returns the exit code.
ExitCode EndWithFailure(std::string_view call, int32_t result);

// A call that did not succeed, thrown by the commands that stop at the first failure.
class BoardFailure : public std::runtime_error {
public:
    BoardFailure(std::string_view call, int32_t result);
    const std::string& call() const { return call_; }
    int32_t result() const { return result_; }

private:
    std::string call_;
    int32_t result_;
};

// Throws BoardFailure unless `result` is RC_SUCCESS.
void Require(std::string_view call, int32_t result);

}  // namespace morvane::cli
