// Shell completion, worked out by the tool itself from its command tree: the scripts for
// bash, zsh and fish (morvane completion SHELL) hand the words typed so far to
// "morvane __complete WORD...", which answers with the candidates for the last word:
// the nouns and verbs that may follow, the options, and the values an argument takes
// ("on off", "1 2 wakeup", register names), also where they depend on the argument
// before ("sim set 1" takes 2 or 3). No board is needed for it.
#pragma once

#include "command_tree.h"

#include <span>
#include <string>
#include <vector>

namespace morvane::cli {

// The word that asks for candidates instead of running a command.
inline constexpr std::string_view kCompleteCommand = "__complete";

struct Candidates {
    bool files = false;  // a file name is expected: the shell completes it itself
    std::vector<std::string> words;
};

// The candidates for the last of `words` (what follows "morvane"; the last is the word
// being typed, possibly empty).
Candidates Complete(const CommandTree& tree, std::span<const std::string> words);

// Prints the candidates, one a line; a file name expected is the line ":files".
int PrintCandidates(const CommandTree& tree, std::span<const std::string> words);

// Adds "completion bash|zsh|fish", which print the scripts.
void AddCompletionCommands(CommandTree& tree);

}  // namespace morvane::cli
