// A simulated board on a pseudo-terminal for each test, and the tool run against it.
#pragma once

#include "board_simulator.h"
#include "morvane_process.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace morvane::test {

class CliTest : public ::testing::Test {
protected:
    Finished Run(const std::vector<std::string>& args) { return RunMorvane(args, board.port()); }

    // The names of the requests the board has answered so far.
    std::vector<std::string> Requests() {
        std::vector<std::string> names;
        for (const auto& request : board.requests().Entries()) names.push_back(request.name);
        return names;
    }

    sim::BoardSimulator board;
};

// The text after "<label>:" on the line of that label, blanks trimmed; empty when no line has it.
inline std::string TextOf(const std::string& output, const std::string& label) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const auto start = line.find_first_not_of(' ');
        if (start == std::string::npos || line.compare(start, label.size() + 1, label + ":") != 0) continue;
        const auto value = line.find_first_not_of(' ', start + label.size() + 1);
        return value == std::string::npos ? std::string() : line.substr(value);
    }
    return {};
}

}  // namespace morvane::test
