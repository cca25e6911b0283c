// Runs a shell command and returns what it printed on standard output.
#pragma once

#include <cstdio>
#include <string>

namespace morvane::test {

inline std::string RunCommand(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

}  // namespace morvane::test
