#include "gsensor_commands.h"

#include "Morvane.h"
#include "argument_parsing.h"
#include "board_failure.h"
#include "board_sections.h"
#include "gsensor_registers.h"
#include "reading_commands.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

namespace morvane::cli {
namespace {

// A register given by number or name, from `first` to the last register.
int32_t CheckedRegister(const std::string& text, int32_t first) {
    const auto number = GsensorRegisterNumber(text);
    if (!number || *number < first) {
        throw CLI::ValidationError("REG", "must be a register from " + std::to_string(first) + " to " +
                                              std::to_string(kLastGsensorRegister) + " or its name (got " + text + ")");
    }
    return *number;
}

struct ReadArguments {
    std::string reg;
    std::string count = "1";
    bool json = false;
    int32_t first = 0;
    int32_t registers = 0;
};

struct WriteArguments {
    std::string reg;
    std::vector<std::string> values;
    int32_t first = 0;
    std::vector<uint8_t> bytes;
};

void AddRead(CommandTree& tree) {
    auto args = std::make_shared<ReadArguments>();
    CLI::App& app = tree.Add(
        "gsensor read", "Read COUNT registers (1 when not given) from REG (0 to 57, or a name such as POWER_CTL)",
        [args] {
            const Section section{"registers", "G-sensor registers", {GsensorRegisterReading(args->first, args->registers, 0)}};
            const Section* sections[] = {&section};
            const ReportOutcome outcome = RunReport(sections, true);
            PrintReport(outcome, args->json, std::cout);
            return outcome.exit_code;
        },
        [args] {
            args->first = CheckedRegister(args->reg, 0);
            // Registers end at 57: a read past it would show bytes the board never sent.
            args->registers = CheckedInteger(args->count, "COUNT", 1, kLastGsensorRegister - args->first + 1);
        });
    app.add_option("REG", args->reg, "First register: 0 to 57 or its name")->required();
    app.add_option("COUNT", args->count, "Number of registers, up to the last one (57)");
    AddJsonFlag(app, args->json);
}

void AddWrite(CommandTree& tree) {
    auto args = std::make_shared<WriteArguments>();
    CLI::App& app = tree.Add(
        "gsensor write", "Write the bytes VALUE... to the registers from REG on (1 to 57, or a name)",
        [args] {
            Require("SetGsensorData", SetGsensorData(args->first, args->bytes.data(), static_cast<int32_t>(args->bytes.size())));
            return static_cast<int>(kExitSuccess);
        },
        [args] {
            args->first = CheckedRegister(args->reg, 1);
            const int32_t room = std::min(kMaxGsensorWrite, kLastGsensorRegister - args->first + 1);
            if (args->values.size() > static_cast<std::size_t>(room)) {
                throw CLI::ValidationError("VALUE", "at most " + std::to_string(room) + " values from register " +
                                                        std::to_string(args->first) + " (got " +
                                                        std::to_string(args->values.size()) + ")");
            }
            args->bytes.clear();
            for (const std::string& value : args->values) {
                args->bytes.push_back(static_cast<uint8_t>(CheckedInteger(value, "VALUE", 0, 255)));
            }
        });
    app.add_option("REG", args->reg, "First register: 1 to 57 or its name (0, the device id, is read-only)")->required();
    app.add_option("VALUE", args->values, "Bytes, 0 to 255 each, decimal or hexadecimal (0x0A)")->required();
}

}  // namespace

void AddGsensorCommands(CommandTree& tree) {
    tree.Node("gsensor", "The G-sensor: its samples and its registers");
    AddRead(tree);
    AddWrite(tree);
}

}  // namespace morvane::cli
