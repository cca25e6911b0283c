// morvane: reads and sets the Morvane board from a shell, for headless computers and
// scripts. Exit codes: 0 success, 1 the board failed or refused, 2 usage, 3 no connection,
// 4 refused by the daemon's read-only socket, 5 the output file could not be written,
// 6 refused by the tool (the agent's watchdog), 7 the history database could not be read.
#include "Morvane.h"
#include "agent_command.h"
#include "board_connection.h"
#include "board_failure.h"
#include "command_tree.h"
#include "completion.h"
#include "events_command.h"
#include "gsensor_commands.h"
#include "history_command.h"
#include "metrics_command.h"
#include "reading_commands.h"
#include "setting_commands.h"
#include "usage_errors.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace morvane::cli;

std::string VersionText() {
    int32_t major = 0;
    int32_t minor = 0;
    Get_DLL_Version(&major, &minor);
    return "morvane " MORVANE_VERSION " (library " + std::to_string(major) + "." + std::to_string(minor) + ")";
}

// Runs the chosen command, with the board connected when it needs it.
int RunCommand(const Command& command, const std::optional<std::string>& port) {
    if (!command.needs_board) return command.run();
    std::optional<BoardConnection> connection;
    try {
        connection.emplace(port);
    } catch (const ConnectionFailure& failure) {
        failure.Print();
        return kExitNoConnection;
    }
    try {
        return command.run();
    } catch (const BoardFailure& failure) {
        return EndWithFailure(failure.call(), failure.result());
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Reads and sets the Morvane board: its MCU, PoE controller and battery module.\n"
        "Exit codes: 0 success, 1 the board failed or refused, 2 usage, 3 no connection, 4 refused by the "
        "daemon's read-only socket, 5 the output file could not be written, 6 refused by the tool (the watchdog "
        "morvane-agent feeds), 7 the history database could not be read.",
        "morvane"};
    // An option given twice takes its last value, as most tools do.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    std::optional<std::string> port;
    CommandTree tree(app);
    // Global options, taken anywhere on the line.
    tree.SetTakesFile(
        app.add_option(
               "--port", port,
               "The board's serial device, or a morvaned socket (default: the daemon at $MORVANE_SOCKET, "
               "else $MORVANE_PORT, else the daemon at /run/morvane/morvane.sock, /dev/ttyS5, /dev/morvane-mcu)")
            ->check(
                [](const std::string& device) { return device.empty() ? "must name a device (got nothing)" : ""; }));
    app.add_flag("-j,--json", tree.json(), "Print JSON instead of text (the commands that print)");
    app.set_version_flag("--version", VersionText());
    app.require_subcommand(1);
    app.fallthrough();

    AddReadingCommands(tree);
    AddAgentCommand(tree);
    AddGsensorCommands(tree);
    AddEventsCommand(tree, port);
    AddMetricsCommand(tree, port);
    AddHistoryCommands(tree);
    AddSettingCommands(tree);
    AddCompletionCommands(tree);

    if (argc > 1 && argv[1] == kCompleteCommand) {
        return PrintCandidates(tree, std::vector<std::string>(argv + 2, argv + argc));
    }

    const Command* command = nullptr;
    try {
        app.parse(argc, argv);
        command = &tree.Chosen();
        if (command->check) command->check();
    } catch (const CLI::Success& help_or_version) {
        return app.exit(help_or_version);
    } catch (const CLI::Error& error) {
        std::cerr << UsageMessage(tree, error);
        return kExitUsage;
    }
    return RunCommand(*command, port);
}
