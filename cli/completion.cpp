/*
 * Answers what may follow a partly typed command line, and holds the shell scripts that ask for
 * it. Complete walks the finished words down the command tree, keeping the current node, its
 * positional words and an option still waiting for its value; from these it picks the candidates
 * for the last word. PrintCandidates writes them one a line, the format the three scripts read
 * back. The tree must be fully built before this, as subcommands, options and accepted words are
 * taken from it.
 */
#include "completion.h"

#include <array>
#include <iostream>
#include <limits>
#include <string_view>

namespace morvane::cli {
namespace {

// The option of `node` or of a node above it (options fall through to the parents) that
// `name` ("--timeout") names.
const CLI::Option* FindOption(const CLI::App* node, std::string_view name) {
    for (; node != nullptr; node = node->get_parent()) {
        for (const CLI::Option* option : node->get_options()) {
            if (!option->get_positional() && option->check_name(std::string(name))) return option;
        }
    }
    return nullptr;
}

const CLI::App* FindSubcommand(const CLI::App* node, const std::string& name) {
    // The filter that accepts everything lists the defined subcommands; without a filter CLI11
    // gives only those met in parsing.
    for (const CLI::App* child : node->get_subcommands([](const CLI::App*) { return true; })) {
        if (child->check_name(name)) return child;
    }
    return nullptr;
}

// The positional of `node` that the positional word at `index` fills.
const CLI::Option* PositionalAt(const CLI::App* node, std::size_t index) {
    // `first` is the index of the first word this positional can take. With two positionals of one
    // word each, index 1 fails 1 - 0 < 1, `first` becomes 1, and the second matches with 1 - 1 <
    // 1.
    std::size_t first = 0;
    for (const CLI::Option* option : node->get_options()) {
        if (!option->get_positional()) continue;
        const int most = option->get_items_expected_max();
        const std::size_t takes = most < 0 || most >= CLI::detail::expected_max_vector_size
                                      ? std::numeric_limits<std::size_t>::max()
                                      : static_cast<std::size_t>(most);
        // The unsigned subtraction can't wrap: `first` grows only when the index lies at or beyond
        // its new value. An unlimited positional takes all the remaining words.
        if (index - first < takes) return option;
        first += takes;
    }
    return nullptr;
}

void AddWords(const CommandTree& tree, const CLI::Option* option, const std::string& previous,
              std::vector<std::string>& out) {
    const std::vector<ValueWords>* words = option ? tree.Words(option) : nullptr;
    if (!words) return;
    for (const ValueWords& group : *words) {
        // After "sim set 1" `previous` is "1", so the groups for "1" are added along with those
        // bound to no word.
        if (group.after.empty() || group.after == previous)
            out.insert(out.end(), group.words.begin(), group.words.end());
    }
}

// IFS is a newline, so each output line becomes one candidate, blanks included, and the list is
// joined by newlines again for compgen. The slice passes the words after the program name up to
// the one under the cursor, even if that is empty.
constexpr std::string_view kBashScript = R"(# bash completion for morvane, written by 'morvane completion bash'
_morvane() {
    local IFS=$'\n' cur=${COMP_WORDS[COMP_CWORD]} prefix= candidates
    candidates=($("${COMP_WORDS[0]}" __complete "${COMP_WORDS[@]:1:COMP_CWORD}" 2>/dev/null))
    if [[ ${candidates[0]} == :files ]]; then
        # --port=DEVICE: bash splits it at "=" unless told otherwise; the name is after it.
        [[ $cur == = ]] && cur=
        [[ $cur == -*=* ]] && prefix=${cur%%=*}= && cur=${cur#*=}
        COMPREPLY=($(compgen -P "$prefix" -f -- "$cur"))
    else
        COMPREPLY=($(compgen -W "${candidates[*]}" -- "$cur"))
    fi
}
complete -o filenames -F _morvane morvane
)";

// The #compdef line has to be the first of the file for zsh to autoload it, so the text starts
// right after the opening parenthesis. The (@) flag keeps an empty last word. The ending serves
// both uses: autoloaded, the file runs as the function _morvane itself and completes at once;
// sourced, it registers the function.
constexpr std::string_view kZshScript = R"(#compdef morvane
# zsh completion for morvane, written by 'morvane completion zsh'
_morvane() {
    local -a candidates
    candidates=("${(@f)$("${words[1]}" __complete "${(@)words[2,CURRENT]}" 2>/dev/null)}")
    if [[ ${candidates[1]} == :files ]]; then
        [[ ${words[CURRENT]} == -*=* ]] && compset -P '*='
        _files
    else
        compadd -a candidates
    fi
}
if [[ $funcstack[1] == _morvane ]]; then
    _morvane "$@"
else
    compdef _morvane morvane
fi
)";

// The finished tokens and the one at the cursor are fetched separately, so that the last word
// passed is the one being typed. For --option=value the part up to "=" is put back before each
// path, because fish replaces the whole token.
constexpr std::string_view kFishScript = R"(# fish completion for morvane, written by 'morvane completion fish'
function __morvane_complete
    set -l words (commandline -opc) (commandline -ct)
    set -l candidates ($words[1] __complete $words[2..-1] 2>/dev/null)
    if test "$candidates[1]" = :files
        set -l token (commandline -ct)
        if string match -q -- '-*=*' $token
            printf '%s\n' (string replace -r '=.*' '=' -- $token)(__fish_complete_path (string replace -r '^[^=]*=' '' -- $token))
        else
            __fish_complete_path $token
        end
    else
        printf '%s\n' $candidates
    end
end
complete -c morvane -f -a '(__morvane_complete)'
)";

struct Shell {
    std::string_view name;
    std::string_view script;
    std::string_view help;
};

constexpr std::array kShells{
    Shell{"bash", kBashScript,
          "Print the bash completion script (source it, or install it as bash completion for morvane)"},
    Shell{"zsh", kZshScript, "Print the zsh completion script (install it as _morvane in a directory of $fpath)"},
    Shell{"fish", kFishScript,
          "Print the fish completion script (install it as morvane.fish among fish's completions)"},
};

}  // namespace

Candidates Complete(const CommandTree& tree, std::span<const std::string> words) {
    const CLI::App* node = &tree.root();
    std::vector<std::string> positionals;
    const CLI::Option* awaiting = nullptr;  // an option whose value comes next
    // The word being typed is left out of the walk, since it may be only the beginning of a name.
    const std::span<const std::string> before = words.empty() ? words : words.first(words.size() - 1);
    for (const std::string& word : before) {
        if (awaiting && word == "=") {
            continue;  // bash gives "--port=DEVICE" as three words
        } else if (awaiting) {
            // This word is the option's value; it must not be taken for a subcommand or counted as
            // a positional.
            awaiting = nullptr;
        } else if (word.starts_with("-")) {
            const CLI::Option* option = FindOption(node, word.substr(0, word.find('=')));
            // A flag expects no value, and "--timeout=5" already carries its own; in both cases
            // the next word is read afresh.
            if (option && option->get_items_expected_min() > 0 && word.find('=') == std::string::npos)
                awaiting = option;
        } else if (const CLI::App* child = FindSubcommand(node, word)) {
            node = child;
            // Positions count from the command they belong to: in "sim set 1" only "1" is left, so
            // the word after it has index 1.
            positionals.clear();
        } else {
            positionals.push_back(word);
        }
    }
    const std::string current = words.empty() ? std::string() : words.back();
    Candidates candidates;
    const CLI::Option* joined = current.starts_with("-") && current.find('=') != std::string::npos
                                    ? FindOption(node, current.substr(0, current.find('=')))
                                    : nullptr;
    if (awaiting) {
        candidates.files = tree.TakesFile(awaiting);
        // No previous word is passed, so only groups with an empty `after` are offered for an
        // option's value.
        AddWords(tree, awaiting, {}, candidates.words);
    } else if (joined) {
        // "--output=FI": the value after the "=", which the shell completes as a file name.
        candidates.files = tree.TakesFile(joined);
    } else if (current.starts_with("-")) {
        for (const CLI::Option* option : node->get_options()) {
            if (option->get_positional()) continue;
            // CLI11 keeps long names without their dashes.
            for (const std::string& name : option->get_lnames()) candidates.words.push_back("--" + name);
        }
    } else {
        for (const CLI::App* child : node->get_subcommands([](const CLI::App*) { return true; })) {
            candidates.words.push_back(child->get_name());
        }
        // Subcommands and positional values can both fit here, so these words are added to the
        // names above.
        AddWords(tree, PositionalAt(node, positionals.size()), positionals.empty() ? std::string() : positionals.back(),
                 candidates.words);
    }
    // Applies to each kind of word gathered above; an empty current word keeps them all.
    std::erase_if(candidates.words, [&current](const std::string& word) { return !word.starts_with(current); });
    return candidates;
}

int PrintCandidates(const CommandTree& tree, std::span<const std::string> words) {
    const Candidates candidates = Complete(tree, words);
    // Has to be the first line, as the scripts look for the marker only there.
    if (candidates.files) std::cout << ":files\n";
    for (const std::string& word : candidates.words) std::cout << word << '\n';
    return 0;
}

void AddCompletionCommands(CommandTree& tree) {
    tree.Node("completion", "Shell completion scripts: bash, zsh, fish");
    // The lambda keeps a reference to the table's element, which stays valid because kShells has
    // static storage duration. The last argument lets the command run without a board.
    for (const Shell& shell : kShells) {
        tree.Add(
            "completion " + std::string(shell.name), std::string(shell.help),
            [&shell] {
                std::cout << shell.script;
                return 0;
            },
            {}, false);
    }
}

}  // namespace morvane::cli
