#include "reading_commands.h"

#include "board_sections.h"
#include "report.h"

#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

namespace morvane::cli {
namespace {

struct ReadingCommand {
    std::string_view path;
    std::string_view help;
    std::vector<std::string_view> sections;
};

const std::vector<ReadingCommand>& ReadingCommands() {
    static const std::vector<ReadingCommand> commands = {
        {"info", "Library, BIOS, MCU firmware, PCB, DTP and boot-loader versions", {"versions"}},
        {"status",
         "Everything the board reports, in one go: versions, system, watchdog, radios and SIM routing, "
         "inputs and outputs, power settings, G-sensor, battery module and PoE",
         {"versions", "system", "watchdog", "radios", "io", "power", "gsensor", "battery", "poe"}},
        {"poe", "The PoE controller and its eight ports: power, output, detection and class", {"poe"}},
        {"battery", "The external battery module (without a subcommand: read it)", {"battery"}},
        {"gsensor axes", "The G-sensor's X, Y and Z samples", {"axes"}},
    };
    return commands;
}

}  // namespace

void AddJsonFlag(CLI::App& app, bool& json) { app.add_flag("--json", json, "Print JSON instead of text"); }

void AddReadingCommands(CommandTree& tree) {
    for (const ReadingCommand& command : ReadingCommands()) {
        std::vector<const Section*> sections;
        for (const std::string_view key : command.sections) sections.push_back(&BoardSection(key));
        auto json = std::make_shared<bool>(false);
        CLI::App& app = tree.Add(command.path, std::string(command.help), [sections, json] {
            // A part read on its own must be there; within the status it may be missing.
            const ReportOutcome outcome = RunReport(sections, sections.size() == 1);
            PrintReport(outcome, *json, std::cout);
            return outcome.exit_code;
        });
        AddJsonFlag(app, *json);
    }
}

}  // namespace morvane::cli
