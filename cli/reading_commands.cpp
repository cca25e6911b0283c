/*
 * Turns a table of paths and section keys into commands that share one handler: it runs the report
 * on the command's sections, prints the outcome and returns its exit code. The keys are resolved
 * to section pointers when the commands are added, and the handlers keep these pointers until the
 * command runs. A further reading command needs a row in the table and sections for its keys.
 */
#include "reading_commands.h"

#include "board_sections.h"
#include "report.h"

#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

namespace morvane::cli {
namespace {

// A command that prints report sections. A path ending in "show" is its noun's default
// command, so that the noun alone shows it ("morvane watchdog"); it also answers to "get".
struct ReadingCommand {
    // The words of the command, parted by spaces; "battery gpo show" lies two nouns deep.
    std::string_view path;
    std::string_view help;
    // Keys of report sections; an empty list stands for all the sections of the status report.
    std::vector<std::string_view> sections;
};

// The leading space makes the test match a whole last word.
constexpr std::string_view kShow = " show";

// Built on the first call and kept until the program ends, so the references and views into it
// stay valid. The views point to string literals.
const std::vector<ReadingCommand>& ReadingCommands() {
    static const std::vector<ReadingCommand> commands = {
        {"info", "Library, BIOS, MCU firmware, PCB, DTP and boot-loader versions", {"versions"}},
        {"status",
         "Everything the board reports, in one go: versions, system, watchdog, radios and SIM routing, "
         "inputs and outputs, power settings, G-sensor, battery module and PoE",
         {}},
        {"system", "Ignition, input voltage and frequency, power type", {"system"}},
        {"poe", "The PoE controller and its eight ports: power, output, detection and class", {"poe"}},
        {"battery show", "The external battery module's state", {"battery"}},
        {"battery gpo show", "The battery module's digital outputs", {"battery gpo"}},
        {"battery delay show", "The battery module's delay time and its count", {"battery delay"}},
        {"gsensor show", "The G-sensor's samples and registers", {"gsensor"}},
        {"gsensor axes", "The G-sensor's X, Y and Z samples", {"axes"}},
        {"watchdog show", "Whether the watchdog is enabled, and its time-out", {"watchdog"}},
        {"wwan show", "The WWAN modules and the wake-up by WWAN 1", {"wwan"}},
        {"wifi show", "The WiFi modules", {"wifi"}},
        {"bluetooth show", "The Bluetooth module", {"bluetooth"}},
        {"gps show", "The GPS module", {"gps"}},
        {"sim show", "The SIM card each WWAN module uses", {"sim"}},
        {"usb show", "The USB switches", {"usb"}},
        {"gpo show", "The digital outputs", {"gpo"}},
        {"gpi show", "The digital inputs", {"gpi"}},
        {"led show", "The programmable LEDs", {"led"}},
        {"wake-on-lan show", "Wake-on-LAN", {"wake-on-lan"}},
        {"external-12v show", "The external 12 V output", {"external-12v"}},
        {"pcie-mode show", "The type of the mini-PCIe slot CN9", {"pcie-mode"}},
        {"protection show", "The low-battery protection level and its voltages", {"protection"}},
        {"delay show", "The delayed power-off and power-on", {"delay"}},
        {"alarm show", "The RTC wake-up alarm's time and whether it is enabled", {"alarm"}},
    };
    return commands;
}

// Keeps addresses, so the sections that BoardSection returns must live as long as the commands do.
std::vector<const Section*> SectionsOf(const ReadingCommand& command) {
    std::vector<const Section*> sections;
    if (command.sections.empty()) {
        for (const std::string_view key : StatusSectionKeys()) sections.push_back(&BoardSection(key));
    }
    for (const std::string_view key : command.sections) sections.push_back(&BoardSection(key));
    return sections;
}

}  // namespace

// Every such flag sets the same value, so it makes no difference whether it is given to the noun
// or to its show command.
void AddJsonFlag(CommandTree& tree, CLI::App& app) {
    app.add_flag("-j,--json", tree.json(), "Print JSON instead of text");
}

void AddReadingCommands(CommandTree& tree) {
    // Comes before the loop so that the noun already has its own description, which the check at
    // the loop's end then leaves alone.
    tree.Node("battery", "The external battery module: its state, its outputs and its delay time");
    for (const ReadingCommand& command : ReadingCommands()) {
        const std::vector<const Section*> sections = SectionsOf(command);
        // The section list is copied because the loop's variable is gone when the handler runs.
        // `json` is a reference because the command line has not been parsed yet; a copy would
        // miss the flag.
        CLI::App& app = tree.Add(command.path, std::string(command.help), [sections, &json = tree.json()] {
            // A part read on its own must be there; within the status it may be missing.
            const ReportOutcome outcome = RunReport(sections, sections.size() == 1);
            PrintReport(outcome, json, std::cout);
            // Printing does not change the code: a report with some "?" in it still returns the
            // failure.
            return outcome.exit_code;
        });
        AddJsonFlag(tree, app);
        if (command.path.ends_with(kShow)) {
            app.alias("get");
            // Makes the noun alone run this command.
            tree.SetDefault(command.path);
            // The noun is the last word before show: for "battery gpo show" it is gpo, not
            // battery.
            CLI::App& noun = *app.get_parent();
            // The noun needs the flag as well, since "morvane watchdog -j" never names the show
            // command.
            AddJsonFlag(tree, noun);
            // Nouns that are settings get their words from those; the others from what they show.
            if (noun.get_description().empty()) noun.description(std::string(command.help));
        }
    }
}

}  // namespace morvane::cli
