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
};

// "RC_TIMEOUT: <the library's text>", or "status 2: <text>" for a refused control.
std::string DescribeResult(int32_t result);

// The exit code a failed call gives: no connection for a port that could not be opened
// or a line that is gone, the board's failure for everything else.
ExitCode ExitCodeFor(int32_t result);

// True when the line gives no answers at all, so that further calls would only wait
// for nothing: no connection, a write that failed, or no reply in time.
bool LineIsSilent(int32_t result);

// Prints "morvane: <call>: <description>" on standard error.
void PrintFailure(std::string_view call, int32_t result);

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
