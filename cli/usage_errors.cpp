/*
 * Turns a CLI11 parse error into the tool's own two-line message. UsageMessage walks to the
 * deepest command the parser entered, and Describe picks the wording from the error's type, the
 * words left unparsed and the word lists the CommandTree holds for an option. All of this reads
 * the state the failed parse left in the tree, so the message must be made before anything is
 * parsed again.
 */
#include "usage_errors.h"

#include "did_you_mean.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace morvane::cli {
namespace {

// The command the parser stopped in: the deepest subcommand given.
const CLI::App& FailedNode(const CLI::App& root) {
    const CLI::App* node = &root;
    while (!node->get_subcommands().empty()) node = node->get_subcommands().front();
    return *node;
}

std::string Join(const std::vector<std::string>& words) {
    std::string joined;
    for (const std::string& word : words) joined += (joined.empty() ? "" : ", ") + word;
    return joined;
}

std::vector<std::string> SubcommandNames(const CLI::App& node) {
    std::vector<std::string> names;
    // The always-true filter makes CLI11 return the declared subcommands; without a filter, as in
    // FailedNode, it returns those found on the command line.
    for (const CLI::App* child : node.get_subcommands([](const CLI::App*) { return true; })) {
        names.push_back(child->get_name());
        for (const std::string& alias : child->get_aliases()) names.push_back(alias);
    }
    return names;
}

// The options of `node` and of the nodes above it, whose options it accepts too.
std::vector<std::string> OptionNames(const CLI::App& node) {
    std::vector<std::string> names;
    for (const CLI::App* level = &node; level != nullptr; level = level->get_parent()) {
        for (const CLI::Option* option : level->get_options()) {
            if (option->get_positional()) continue;
            for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        }
    }
    return names;
}

std::string Unexpected(const CLI::App& node, const std::string& word) {
    // The value after '=' is left out of the comparison: "--timeot=5" is matched as "--timeot",
    // though the message shows the whole word. Without '=' find returns npos and the word stays
    // whole.
    if (word.starts_with("-"))
        return "unknown option " + word + DidYouMean(word.substr(0, word.find('=')), OptionNames(node));
    const std::vector<std::string> commands = SubcommandNames(node);
    if (commands.empty()) return "unexpected argument: " + word;
    return "not a command: " + word + DidYouMean(word, commands);
}

// A required argument that was not given: "VALUE is missing (on, off)".
std::string Missing(const CommandTree& tree, const CLI::App& node) {
    // Only the first missing argument is reported, so `sim set` alone asks for WWAN and not yet
    // for CARD.
    for (const CLI::Option* option : node.get_options()) {
        if (!option->get_required() || option->count() > 0) continue;
        std::vector<std::string> accepted;
        if (const std::vector<ValueWords>* words = tree.Words(option)) {
            for (const ValueWords& group : *words) {
                for (const std::string& word : group.words) {
                    // Groups can overlap; the first occurrence is kept, so {2, 3} and {1, 2} are
                    // listed as "2, 3, 1".
                    if (std::find(accepted.begin(), accepted.end(), word) == accepted.end()) accepted.push_back(word);
                }
            }
        }
        return option->get_name() + " is missing" + (accepted.empty() ? "" : " (" + Join(accepted) + ")");
    }
    return "an argument is missing";
}

// The option a CLI11 message is about: the name it starts with ("--timeout: ...").
std::string OptionIn(const std::string& message) { return message.substr(0, message.find(':')); }

std::string Describe(const CommandTree& tree, const CLI::App& node, const CLI::Error& error) {
    const std::string what = error.what();
    // What no command took; an unknown word falls through to the commands above it.
    const std::vector<std::string> left = const_cast<CLI::App&>(tree.root()).remaining(true);
    const bool extras = dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr;
    const bool required = dynamic_cast<const CLI::RequiredError*>(&error) != nullptr;
    // Leftover words are looked at first because CLI11 can raise RequiredError before it gets to
    // the extras. A mistyped command would then be reported as a missing one, without naming the
    // word at fault.
    if ((extras || required) && !left.empty()) return Unexpected(node, left.front());
    if (required && what.starts_with("A subcommand is required"))
        return "give a command: " + Join(SubcommandNames(node));
    if (required) return Missing(tree, node);
    if (dynamic_cast<const CLI::ExcludesError*>(&error)) {
        // CLI11 writes "--enable excludes --disable"; 10 is the length of " excludes " with both
        // spaces.
        const auto split = what.find(" excludes ");
        return what.substr(0, split) + " and " + what.substr(split + 10) + " cannot be given together";
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) return OptionIn(what) + " needs a value";
    return what;  // our own checks (ValidationError) already speak the tool's words
}

}  // namespace

std::string UsageMessage(const CommandTree& tree, const CLI::Error& error) {
    const CLI::App& node = FailedNode(tree.root());
    const std::string path = PathOf(node);
    // At the root the path is empty, and the command is plain "morvane" without a trailing space.
    const std::string command = "morvane" + (path.empty() ? "" : " " + path);
    return command + ": " + Describe(tree, node, error) + "\nRun '" + command + " --help' for more information.\n";
}

}  // namespace morvane::cli
