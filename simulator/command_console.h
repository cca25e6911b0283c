// The simulator's command language, one line at a time: events ("key sleep",
// "alarm 0x05", "battery 0x01"), the board's inputs ("ignition off", "voltage 24.0"),
// faults ("fault GetMCUVersion no-reply"), the line ("hangup", "replug") and
// inspection ("state", "help"). The commands are one table of rows (name, usage forms,
// help, handler) from which help and the usage messages are generated. Used by
// morvane-sim on its standard input.
#pragma once

#include "board_simulator.h"

#include <string>
#include <string_view>

namespace morvane::sim {

class CommandConsole {
public:
    explicit CommandConsole(BoardSimulator& board) : board_(board) {}

    struct Result {
        bool ok = true;
        std::string text;   // what to show the user; may span lines
        bool quit = false;  // the user asked to stop the simulator
    };
    Result Execute(std::string_view line);

    static std::string Help();

private:
    BoardSimulator& board_;
};

}  // namespace morvane::sim
