// Every request the simulated board answers, described as data: the library export
// that sends it, the frame that carries it and how the board answers it from the
// model. Requests of any other code are ignored, as the firmware ignores them.
#pragma once

#include "board_model.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::sim {

struct CommandKey {
    uint8_t target;
    uint8_t kind;
    uint8_t code;
    auto operator<=>(const CommandKey&) const = default;
};

// The reply payload, or nothing when the board ignores the request.
using Answer = std::optional<std::vector<uint8_t>>;

// Acknowledgement bytes of the MCU and the battery module.
inline constexpr uint8_t kAccepted = 1;
inline constexpr uint8_t kRefused = 2;  // a value out of range or a malformed request

struct BoardCommand {
    std::string name;  // the export that sends it, e.g. "GetMCUVersion"
    bool tunnel;       // for the battery module: `key` is that of the inner frame
    CommandKey key;
    std::function<Answer(BoardModel&, std::span<const uint8_t> request)> answer;

    bool IsControl() const;
};

const std::vector<BoardCommand>& BoardCommands();
const BoardCommand* FindBoardCommand(bool tunnel, CommandKey key);
const BoardCommand* FindBoardCommand(std::string_view name);

}  // namespace morvane::sim
