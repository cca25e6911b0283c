/*
 * Registers the commands that read and write G-sensor registers. In both, a check step turns the
 * typed text into a first register and a count or bytes, and refuses what falls outside the
 * permitted range before the run step calls the board. Reads go through the report code shared
 * with other readings, so they print as text or JSON; writes call SetGsensorData directly and
 * print nothing on success. The argument structs carry the results from check to run.
 */
#include "gsensor_commands.h"

#include "Morvane.h"
#include "argument_parsing.h"
#include "board_failure.h"
#include "board_sections.h"
#include "board_vocabulary/gsensor.h"
#include "did_you_mean.h"
#include "reading_commands.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

namespace morvane::cli {
namespace {

namespace v = vocabulary;

// The registers that may be named: from `first` on, for writing only those that may be written.
enum class Use { kRead, kWrite };

// Reading asks only for the lower bound, while writing also needs kReadWrite access.
bool Usable(const v::GsensorRegister& reg, int32_t first, Use use) {
    return reg.number >= first && (use == Use::kRead || reg.access == v::RegisterAccess::kReadWrite);
}

// The names of the registers that may be named, for completion and for a mistyped name.
std::vector<std::string> RegisterNameList(int32_t first, Use use) {
    std::vector<std::string> names;
    for (const v::GsensorRegister& reg : v::kGsensorRegisters) {
        if (Usable(reg, first, use)) names.push_back(std::string(reg.name));
    }
    return names;
}

std::vector<ValueWords> RegisterNames(int32_t first, Use use) { return {{"", RegisterNameList(first, use)}}; }

// A register given by number or name, from `first` to the last register; the reserved
// block is never accessed.
int32_t CheckedRegister(const std::string& text, int32_t first, Use use) {
    // Text that parses as an integer is looked up by number only, anything else by name. The lower
    // bound then applies to both, so register 0 is accepted for reading, where first is 0, and
    // refused for writing, where first is 29. The use affects only the suggested names; a
    // read-only register passes here and is left to CheckWritable.
    const auto number = ParseInteger(text);
    const v::GsensorRegister* known = number ? v::FindGsensorRegister(*number) : v::FindGsensorRegister(text);
    if (!known || known->number < first) {
        throw CLI::ValidationError("REG", "must be a register from " + std::to_string(first) + " to " +
                                              std::to_string(v::kLastGsensorRegister) + " or its name, registers " +
                                              std::to_string(v::kFirstReservedRegister) + " to " +
                                              std::to_string(v::kLastReservedRegister) + " are reserved (got " + text +
                                              ")" + (number ? "" : DidYouMean(text, RegisterNameList(first, use))));
    }
    return known->number;
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

// Refuses a write that would reach a register the chip only lets be read.
void CheckWritable(int32_t first, std::size_t count) {
    // Covers the half-open range from first to first + count: three values from 44 touch 44, 45
    // and 46. One read-only register among them refuses the whole write, before any byte is sent.
    // Registers outside the range are skipped.
    for (const v::GsensorRegister& reg : v::kGsensorRegisters) {
        if (reg.number < first || reg.number >= first + static_cast<int32_t>(count) || Usable(reg, first, Use::kWrite))
            continue;
        throw CLI::ValidationError("REG", std::string(reg.name) + " (" + std::to_string(reg.number) +
                                              ") may only be read; the registers that may be written are " +
                                              JoinNames(RegisterNameList(v::kLastReservedRegister + 1, Use::kWrite)));
    }
}

// The strings are what the parser fills in; first and registers are set by the check step. The
// default count is text so that it takes the same path as a typed one.
struct ReadArguments {
    std::string reg;
    std::string count = "1";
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
    // The JSON flag is captured by reference because it has not been parsed yet when the command
    // is registered. The exit code comes from the report's outcome, so a failed reading can reach
    // the shell.
    CLI::App& app = tree.Add(
        "gsensor read", "Read COUNT registers (1 when not given) from REG (0 or 29 to 57, or a name such as POWER_CTL)",
        [args, &json = tree.json()] {
            const Section section{
                "registers", "G-sensor registers", {GsensorRegisterReading(args->first, args->registers, 0)}};
            const Section* sections[] = {&section};
            const ReportOutcome outcome = RunReport(sections, true);
            PrintReport(outcome, json, std::cout);
            return outcome.exit_code;
        },
        [args] {
            args->first = CheckedRegister(args->reg, 0, Use::kRead);
            // Registers end at 57, and the device id stands alone before the reserved block.
            const int32_t last = args->first == 0 ? 0 : v::kLastGsensorRegister;
            // The upper limit keeps the block inside the registers: from 45 it is 57 - 45 + 1 =
            // 13, and from 0 it is 1, so a read never runs from the device id into the reserved
            // block.
            args->registers = CheckedInteger(args->count, "COUNT", 1, last - args->first + 1);
        });
    tree.SetWords(app.add_option("REG", args->reg, "First register: 0 or 29 to 57, or its name")->required(),
                  RegisterNames(0, Use::kRead));
    app.add_option("COUNT", args->count, "Number of registers, up to the last one (57)");
    AddJsonFlag(tree, app);
}

void AddWrite(CommandTree& tree) {
    auto args = std::make_shared<WriteArguments>();
    CLI::App& app = tree.Add(
        "gsensor write", "Write the bytes VALUE... to the registers from REG on (29 to 57, or a name)",
        [args] {
            // The bytes go out in a single call, in the order typed, the first one to args->first.
            Require("SetGsensorData",
                    SetGsensorData(args->first, args->bytes.data(), static_cast<int32_t>(args->bytes.size())));
            return static_cast<int>(kExitSuccess);
        },
        [args] {
            args->first = CheckedRegister(args->reg, v::kLastReservedRegister + 1, Use::kWrite);
            // The smaller of the call's own limit and the registers left: from 56 at most 2 values
            // fit.
            const int32_t room = std::min(v::kMaxGsensorWrite, v::kLastGsensorRegister - args->first + 1);
            if (args->values.size() > static_cast<std::size_t>(room)) {
                throw CLI::ValidationError("VALUE", "at most " + std::to_string(room) +
                                                        (room == 1 ? " value" : " values") + " from register " +
                                                        std::to_string(args->first) + " (got " +
                                                        std::to_string(args->values.size()) + ")");
            }
            // Comes after the size test, so the count is already small when CheckWritable casts it
            // to int32_t.
            CheckWritable(args->first, args->values.size());
            // The bytes are appended below, so a repeated check would otherwise keep the earlier
            // ones.
            args->bytes.clear();
            for (const std::string& value : args->values) {
                // The limits passed are those of a byte, so the narrowing cast loses nothing.
                args->bytes.push_back(static_cast<uint8_t>(CheckedInteger(value, "VALUE", 0, 255)));
            }
        });
    // Completion offers only the registers that may be written, a narrower set than for gsensor
    // read.
    tree.SetWords(
        app.add_option("REG", args->reg, "First register: 29 to 57 or its name (0, the device id, is read-only)")
            ->required(),
        RegisterNames(v::kLastReservedRegister + 1, Use::kWrite));
    app.add_option("VALUE", args->values, "Bytes, 0 to 255 each, decimal or hexadecimal (0x0A)")->required();
}

}  // namespace

void AddGsensorCommands(CommandTree& tree) {
    tree.Node("gsensor", "The G-sensor: its samples and its registers");
    AddRead(tree);
    AddWrite(tree);
}

}  // namespace morvane::cli
