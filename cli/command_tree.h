// The tool's command tree: nouns and verbs as CLI11 subcommands, and for each command
// that can be run what it checks before anything is sent and what it does.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::cli {

struct Command {
    CLI::App* app = nullptr;
    // Checks that the arguments make sense together; throws CLI::ValidationError. Runs
    // before the board is connected, so a bad argument never reaches it.
    std::function<void()> check;
    // Does the work with the board connected (unless `needs_board` is false) and returns
    // the exit code; a failed call may also be thrown as BoardFailure.
    std::function<int()> run;
    bool needs_board = true;
};

class CommandTree {
public:
    explicit CommandTree(CLI::App& root) : root_(root) {}

    CLI::App& root() { return root_; }

    // The subcommand at `path` ("battery gpo"), made with `help` if it does not exist yet.
    CLI::App& Node(std::string_view path, const std::string& help);

    // Adds a command at `path`; its subcommand is made as with Node. Returns the
    // subcommand so that the caller can give it options.
    CLI::App& Add(std::string_view path, const std::string& help, std::function<int()> run,
                  std::function<void()> check = {}, bool needs_board = true);

    // After parsing: the command the user chose, the deepest subcommand given. (A node
    // that only groups others requires one of them, so parsing ends at a command.)
    const Command& Chosen() const;

private:
    CLI::App& root_;
    std::vector<Command> commands_;
};

}  // namespace morvane::cli
