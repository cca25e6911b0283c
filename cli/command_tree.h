// The tool's command tree: nouns and verbs as CLI11 subcommands, and for each command
// that can be run what it checks before anything is sent and what it does. A noun may
// have a default command (its "show"), run when the noun is given alone. The tree also
// knows the words each argument accepts, from which the shell completion is made.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <map>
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

// Words an argument accepts. `after` limits them to where the argument before (the
// previous positional of the same command) was that word: "sim set 1" takes 2 or 3.
struct ValueWords {
    std::string after;  // empty: whatever came before
    std::vector<std::string> words;
};

class CommandTree {
public:
    explicit CommandTree(CLI::App& root) : root_(root) {}

    CLI::App& root() { return root_; }
    const CLI::App& root() const { return root_; }

    // The subcommand at `path` ("battery gpo"), made with `help` if it does not exist yet.
    CLI::App& Node(std::string_view path, const std::string& help);

    // Adds a command at `path`; its subcommand is made as with Node. Returns the
    // subcommand so that the caller can give it options.
    CLI::App& Add(std::string_view path, const std::string& help, std::function<int()> run,
                  std::function<void()> check = {}, bool needs_board = true);

    // Makes the command at `command_path` run when its parent noun is given alone.
    void SetDefault(std::string_view command_path);

    // The words `option` (a positional or an option taking a value) accepts.
    void SetWords(const CLI::Option* option, std::vector<ValueWords> words);
    // `option` takes a file name.
    void SetTakesFile(const CLI::Option* option);
    const std::vector<ValueWords>* Words(const CLI::Option* option) const;
    bool TakesFile(const CLI::Option* option) const;

    // --json (-j): one flag for the whole run, given before the command or after it.
    bool& json() { return json_; }

    // After parsing: the command the user chose, the deepest subcommand given or that
    // noun's default. (A node that only groups others requires one of them.)
    const Command& Chosen() const;

private:
    CLI::App& root_;
    std::vector<Command> commands_;
    std::map<const CLI::App*, const CLI::App*> defaults_;
    std::map<const CLI::Option*, std::vector<ValueWords>> words_;
    std::vector<const CLI::Option*> file_options_;
    bool json_ = false;
};

// The path of `app` below the root: "battery gpo set"; empty for the root.
std::string PathOf(const CLI::App& app);

}  // namespace morvane::cli
