// Why the line to the board could not be opened, told from what was tried and the errno
// the library left for each: the reasons, and a hint at what to do (the group that may
// open the port or the daemon's socket, the read-only socket for reading, the process
// that holds the port, a file that is no serial device, a daemon that is not there, the
// reason a daemon has no port, a daemon with no place free).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace morvane::cli {

// One place the tool tried: a daemon's socket or a serial port, how the user named it
// ("MORVANE_SOCKET=/run/x.sock", "the default socket /run/morvane/morvane.sock") and the
// errno it failed with.
struct LineAttempt {
    std::string path;
    std::string named;
    bool daemon;
    int error;
};

// The attempt whose reason decides: the first that failed other than by not being there
// (a port the user may not open says more than a udev name never made), else the last.
const LineAttempt& DecidingAttempt(std::span<const LineAttempt> attempts);

// The lines for standard error. One attempt: "<call>(<named>): RC_NOT_CONNECTED: <reason>
// (<ENAME>)"; several: "<call>: RC_NOT_CONNECTED: nothing answered", then "tried <named>:
// <reason> (<ENAME>)" for each; then "hint: ..." lines for the deciding attempt.
std::vector<std::string> ExplainConnectionFailure(const std::string& call, std::span<const LineAttempt> attempts,
                                                  int32_t result);

}  // namespace morvane::cli
