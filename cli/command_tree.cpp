/*
 * Registers commands by path and, after CLI11 has parsed, finds the one to run. Node makes the
 * subcommands a path needs, each at first demanding a subcommand after it; Add and SetDefault
 * loosen that demand where a node can run alone. Chosen goes down the parsed subcommands and looks
 * the last one up by the address of its CLI::App, so commands and defaults have to be registered
 * before parsing.
 */
#include "command_tree.h"

#include <algorithm>
#include <stdexcept>

namespace morvane::cli {

CLI::App& CommandTree::Node(std::string_view path, const std::string& help) {
    CLI::App* node = &root_;
    std::string_view rest = path;
    while (!rest.empty()) {
        const auto space = rest.find(' ');
        const std::string name(rest.substr(0, space));
        rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
        const auto children = node->get_subcommands([&name](CLI::App* child) { return child->get_name() == name; });
        if (!children.empty()) {
            node = children.front();
            // A node first made on the way to a deeper one has no description yet; a later call
            // whose path ends there supplies it. Empty help, as SetDefault passes, leaves the
            // description as it is.
            if (rest.empty() && !help.empty()) node->description(help);
        } else {
            // A node that only groups others needs one of them; Add makes a node a command.
            node = node->add_subcommand(name, rest.empty() ? help : std::string{});
            node->require_subcommand(1);
        }
    }
    return *node;
}

CLI::App& CommandTree::Add(std::string_view path, const std::string& help, std::function<int()> run,
                           std::function<void()> check, bool needs_board) {
    CLI::App& app = Node(path, help);
    // Replaces the exactly-one demand set by Node, so that the command runs alone but may still
    // have subcommands.
    app.require_subcommand(0, 1);
    commands_.push_back({&app, std::move(check), std::move(run), needs_board});
    return app;
}

void CommandTree::SetDefault(std::string_view command_path) {
    CLI::App& command = Node(command_path, {});
    CLI::App* noun = command.get_parent();
    noun->require_subcommand(0, 1);
    defaults_[noun] = &command;
}

void CommandTree::SetWords(const CLI::Option* option, std::vector<ValueWords> words) {
    words_[option] = std::move(words);
}

void CommandTree::SetTakesFile(const CLI::Option* option) { file_options_.push_back(option); }

const std::vector<ValueWords>* CommandTree::Words(const CLI::Option* option) const {
    const auto found = words_.find(option);
    return found == words_.end() ? nullptr : &found->second;
}

bool CommandTree::TakesFile(const CLI::Option* option) const {
    return std::find(file_options_.begin(), file_options_.end(), option) != file_options_.end();
}

const Command& CommandTree::Chosen() const {
    const CLI::App* chosen = &root_;
    while (!chosen->get_subcommands().empty()) chosen = chosen->get_subcommands().front();
    // The default is looked up first, so it wins even over a noun that is itself a registered
    // command.
    if (const auto noun = defaults_.find(chosen); noun != defaults_.end()) chosen = noun->second;
    const auto found = std::find_if(commands_.begin(), commands_.end(),
                                    [chosen](const Command& command) { return command.app == chosen; });
    if (found == commands_.end()) throw std::logic_error("no command at " + chosen->get_name());
    return *found;
}

std::string PathOf(const CLI::App& app) {
    std::string path;
    // Climbs from the leaf and puts each name in front: "set", "gpo set", "battery gpo set".
    for (const CLI::App* node = &app; node->get_parent() != nullptr; node = node->get_parent()) {
        path = node->get_name() + (path.empty() ? "" : " " + path);
    }
    return path;
}

}  // namespace morvane::cli
