// The processes that hold a serial port: the one with the port's lock, else those that
// have it open. Read from /proc; processes of other users are seen only by root.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace morvane::cli {

struct PortHolder {
    pid_t pid;
    std::string name;  // its program's name, "watchdog_service"
};

// The holders of the device at `path`, this process left out; empty when none is found.
std::vector<PortHolder> PortHolders(const std::string& path);

}  // namespace morvane::cli
