// Why a port could not be opened, told from the errno the library leaves: the reason,
// and a hint at what to do (the group that may open the port, the process that holds
// it, a file that is no serial device).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvane::cli {

// The lines for standard error: "<attempt>: RC_NOT_CONNECTED: <reason> (<ENAME>)", then
// "hint: ..." lines where there is something to do. `device` is the port the reason is
// about.
std::vector<std::string> ExplainConnectionFailure(const std::string& attempt, const std::string& device, int32_t result,
                                                  int error);

}  // namespace morvane::cli
