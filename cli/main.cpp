// morvane: reads and sets the Morvane board from a shell, for headless computers and
// scripts. Exit codes: 0 success, 1 the board failed or refused, 2 usage, 3 no connection.
#include "Morvane.h"
#include "bash_completion.h"
#include "board_connection.h"
#include "board_failure.h"
#include "command_tree.h"
#include "events_command.h"
#include "gsensor_commands.h"
#include "reading_commands.h"
#include "setting_commands.h"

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

std::string FailureMessage(const CLI::App* app, const CLI::Error& error) {
    std::string what = error.what();
    // A word that is no command reads better as such than as a missing subcommand.
    const std::vector<std::string> left = app->remaining(true);
    if (error.get_name() == "RequiredError" && !left.empty()) what = "not a command: " + left.front();
    return "morvane: " + what + "\nRun with --help for more information.\n";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Reads and sets the Morvane board: its MCU, PoE controller and battery module.\n"
                 "Exit codes: 0 success, 1 the board failed or refused, 2 usage, 3 no connection.",
                 "morvane"};
    std::optional<std::string> port;
    app.add_option("--port", port,
                   "The board's serial device (default: $MORVANE_PORT, else /dev/ttyS5, then /dev/morvane-mcu)");
    app.set_version_flag("--version", VersionText());
    app.require_subcommand(1);
    app.fallthrough();
    app.failure_message(FailureMessage);

    CommandTree tree(app);
    AddReadingCommands(tree);
    AddGsensorCommands(tree);
    AddEventsCommand(tree);
    AddSettingCommands(tree);
    AddBashCompletion(tree);

    const Command* command = nullptr;
    try {
        app.parse(argc, argv);
        command = &tree.Chosen();
        if (command->check) command->check();
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? kExitSuccess : kExitUsage;
    }
    if (!command->needs_board) return command->run();

    std::optional<BoardConnection> connection;
    try {
        connection.emplace(port);
    } catch (const BoardFailure& failure) {
        PrintFailure(failure.call(), failure.result());
        return kExitNoConnection;
    }
    try {
        return command->run();
    } catch (const BoardFailure& failure) {
        PrintFailure(failure.call(), failure.result());
        return ExitCodeFor(failure.result());
    }
}
