/*
 * Walks the command tree and prints a bash script that offers the subcommands and long options
 * which may follow the words typed so far. Collect gathers a node for each command and the options
 * that need a value; Script writes both into case statements. When completing, the script follows
 * the typed words from node to node and offers the words of the one it reaches.
 */
#include "bash_completion.h"

#include <iostream>
#include <set>
#include <sstream>
#include <string>

namespace morvane::cli {
namespace {

// One case of the script: the words after "morvane" that lead to a command, and what
// may follow them.
struct Node {
    // Each step adds a blank and a name, so the root is "" and the command added below is "
    // completion bash".
    std::string path;
    std::string words;
};

void Collect(const CLI::App& app, const std::string& path, std::vector<Node>& nodes, std::set<std::string>& valued) {
    std::string words;
    // The filter accepts everything because get_subcommands without one returns only the
    // subcommands parsed in this run.
    for (const CLI::App* child : app.get_subcommands([](const CLI::App*) { return true; })) {
        words += (words.empty() ? "" : " ") + child->get_name();
    }
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            words += (words.empty() ? "" : " ") + ("--" + name);
            // Collected for the whole tree, so that the script can step over the option's value
            // instead of taking it for a command.
            if (option->get_items_expected_min() > 0) valued.insert("--" + name);
        }
    }
    nodes.push_back({path, words});
    for (const CLI::App* child : app.get_subcommands([](const CLI::App*) { return true; })) {
        Collect(*child, path + " " + child->get_name(), nodes, valued);
    }
}

std::string Script(const CLI::App& root) {
    std::vector<Node> nodes;
    std::set<std::string> valued;
    Collect(root, "", nodes, valued);
    std::ostringstream script;
    script << "# bash completion for morvane, written by 'morvane completion bash'\n"
              "_morvane() {\n"
              "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} path=\"\" word i\n"
              "    if [[ $prev == --port ]]; then\n"
              "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
              "        return\n"
              "    fi\n"
              "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
              "        word=${COMP_WORDS[i]}\n"
              "        case $word in\n";
    std::string options;
    for (const std::string& option : valued) options += (options.empty() ? "" : "|") + option;
    script << "            " << options << ") ((i++)) ;;\n";
    std::string paths;
    for (const Node& node : nodes) {
        // The root is left out: the script tests "$path $word", which starts with a blank and
        // cannot equal an empty path.
        if (!node.path.empty()) paths += (paths.empty() ? "" : "|") + ("\"" + node.path + "\"");
    }
    script << "            *) case \"$path $word\" in " << paths << ") path=\"$path $word\" ;; esac ;;\n"
              "        esac\n"
              "    done\n"
              "    local words=\"\"\n"
              "    case $path in\n";
    for (const Node& node : nodes) script << "        \"" << node.path << "\") words=\"" << node.words << "\" ;;\n";
    script << "    esac\n"
              "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
              "}\n"
              "complete -F _morvane morvane\n";
    return script.str();
}

}  // namespace

void AddBashCompletion(CommandTree& tree) {
    tree.Node("completion", "Shell completion scripts");
    CLI::App& root = tree.root();
    tree.Add(
        "completion bash", "Print the bash completion script (source it, or install it as bash completion for morvane)",
        [&root] {
            // Built when the command runs, so commands added after AddBashCompletion are in it
            // too. `root` is held by reference and must still exist then.
            std::cout << Script(root);
            return 0;
        },
        {}, false);
}

}  // namespace morvane::cli
