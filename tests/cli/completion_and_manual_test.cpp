// The bash completion the tool writes, tried in bash, and the manual pages: every
// command the tool has is completed and described, every option of the simulator too.
#include "cli_fixture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

using namespace morvane::test;

namespace {

// Runs a bash script and returns what it printed.
std::string Bash(const std::string& script) {
    const std::string path = testing::TempDir() + "/completion_test.sh";
    std::ofstream(path) << script;
    std::string out;
    if (FILE* pipe = popen(("bash " + path).c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

// The page's words without its markup: hyphen escapes as hyphens, no font changes, no quotes.
std::string ManualText(const std::string& page) {
    std::ifstream file(std::string(MORVANE_MANUALS) + "/" + page);
    const std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string text;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source.compare(i, 2, "\\-") == 0) {
            text += '-';
            ++i;
        } else if (source.compare(i, 2, "\\f") == 0 && i + 2 < source.size()) {
            i += 2;
        } else if (source[i] != '"') {
            text += source[i];
        }
    }
    return text;
}

// The script a shell loads, as the tool writes it.
std::string CompletionScript(const std::string& shell) {
    const Finished script = RunMorvane({"completion", shell}, "/nonexistent/morvane-port");
    EXPECT_EQ(script.exit_code, 0) << script.err;
    return script.out;
}

// The words of a shell's answer, sorted: how a shell orders them is its own business.
std::vector<std::string> SortedWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream split(text);
    for (std::string word; split >> word;) words.push_back(word);
    std::sort(words.begin(), words.end());
    return words;
}

// What completion offers after a command line, in each shell. Each line starts with the
// tool's path, as typed, and the candidates come from that program.
struct CompletionCase {
    std::string line;      // after "morvane "; a trailing blank starts a new word
    std::string expected;  // the candidates, one blank between them
};

const CompletionCase kCompletionCases[] = {
    // Nouns, verbs and options.
    {"ba", "battery"},
    {"battery ", "show gpo delay save"},
    {"battery gpo ", "show set"},
    {"--port /tmp/x gs", "gsensor"},
    {"events --count 3 --j", "--json"},
    {"watchdog set --", "--help --enable --disable --timeout --force"},
    {"completion ", "bash zsh fish"},
    // Values, also where they depend on the argument before.
    {"wwan set ", "1 2 wakeup"},
    {"wwan set 1 ", "off on"},
    {"gpo set 3 ", "low high"},
    {"pcie-mode set ", "sata pcie"},
    {"delay set on-delay 1", "10s 1min 10min 15min 1h"},
    {"delay set off ", "off on"},
    {"sim set 1 ", "2 3"},
    {"sim set 2 ", "1 2"},
    {"battery delay set 4", "45min"},
    {"gsensor read POW", "POWER_CTL"},
    {"gsensor read DATA", "DATA_FORMAT DATAX0 DATAX1 DATAY0 DATAY1 DATAZ0 DATAZ1"},
    {"gsensor write DATA", "DATA_FORMAT"},  // the samples may only be read
    {"status -", "--help --json"},
    {"protection set ", "0 1 2 3"},
    {"history battery.c", "battery.current_ma battery.capacity_percent"},
    {"history --since ", "30min 1h 24h 7d"},
    {"history events --", "--help --since --from --to --database --json"},
};

// bash runs the script's function as it would on Tab, over COMP_WORDS and COMP_CWORD.
TEST(CompletionAndManualTest, BashCompletesCommandsOptionsAndValues) {
    const std::string script = CompletionScript("bash");
    for (const CompletionCase& c : kCompletionCases) {
        SCOPED_TRACE(c.line);
        const std::string line = std::string(MORVANE_CLI) + " " + c.line;
        const std::string out = Bash(script + "COMP_WORDS=(" + line + (line.ends_with(" ") ? "''" : "") +
                                     ")\n"
                                     "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                                     "_morvane\n"
                                     "echo \"${COMPREPLY[*]}\"\n");
        EXPECT_EQ(SortedWords(out), SortedWords(c.expected)) << out;
    }
    // A port is a file name.
    const std::string port = Bash(script + "COMP_WORDS=(" MORVANE_CLI
                                           " --port /dev/nul)\nCOMP_CWORD=2\n_morvane\n"
                                           "echo \"${COMPREPLY[*]}\"\n");
    EXPECT_EQ(port, "/dev/null\n");
    // Also given with "=": bash splits the word there, unless COMP_WORDBREAKS lacks it.
    const std::string split = Bash(script + "COMP_WORDS=(" MORVANE_CLI
                                            " --port = /dev/nul)\nCOMP_CWORD=3\n_morvane\n"
                                            "echo \"${COMPREPLY[*]}\"\n");
    EXPECT_EQ(split, "/dev/null\n");
    const std::string whole = Bash(script + "COMP_WORDS=(" MORVANE_CLI
                                            " info --port=/dev/nul)\nCOMP_CWORD=2\n_morvane\n"
                                            "echo \"${COMPREPLY[*]}\"\n");
    EXPECT_EQ(whole, "--port=/dev/null\n");
}

// fish asks its completion machinery itself (complete -C), as on Tab.
TEST(CompletionAndManualTest, FishCompletesCommandsOptionsAndValues) {
    const std::string path = testing::TempDir() + "morvane.fish";
    std::ofstream(path) << CompletionScript("fish");
    for (const CompletionCase& c : kCompletionCases) {
        SCOPED_TRACE(c.line);
        std::string out;
        const std::string command =
            "fish --no-config -c \"source " + path + "; complete -C'" MORVANE_CLI " " + c.line + "'\"";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
            pclose(pipe);
        }
        EXPECT_EQ(SortedWords(out), SortedWords(c.expected)) << out;
    }
    // A port is a file name, also after "=".
    const std::pair<std::string, std::string> ports[] = {{"--port /dev/nul", "/dev/null"},
                                                         {"info --port=/dev/nul", "--port=/dev/null"}};
    for (const auto& [line, expected] : ports) {
        std::string out;
        const std::string command =
            "fish --no-config -c \"source " + path + "; complete -C'" MORVANE_CLI " " + line + "'\"";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
            pclose(pipe);
        }
        EXPECT_EQ(out.substr(0, out.find_first_of("\t\n")), expected) << out;
    }
}

// zsh: the script's function over words and CURRENT, with the completion system's
// compadd and _files standing in as printers.
TEST(CompletionAndManualTest, ZshCompletesCommandsOptionsAndValues) {
    const std::string path = testing::TempDir() + "_morvane";
    std::ofstream(path) << CompletionScript("zsh");
    for (const CompletionCase& c : kCompletionCases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> words{MORVANE_CLI};
        std::istringstream split(c.line);
        for (std::string word; split >> word;) words.push_back(word);
        if (c.line.ends_with(" ")) words.push_back("");
        std::string zsh_words;
        for (const std::string& word : words) zsh_words += " '" + word + "'";
        const std::string script =
            "compadd() { [[ $1 == -a ]] && print -r -- \"${(@P)2}\" }\n"
            "compdef() { : }\n"
            "source " +
            path +
            "\n"
            "words=(" +
            zsh_words +
            ")\n"
            "CURRENT=" +
            std::to_string(words.size()) +
            "\n"
            "_morvane\n";
        const std::string file = testing::TempDir() + "completion_test.zsh";
        std::ofstream(file) << script;
        std::string out;
        if (FILE* pipe = popen(("zsh -f " + file).c_str(), "r")) {
            char buffer[512];
            while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
            pclose(pipe);
        }
        EXPECT_EQ(SortedWords(out), SortedWords(c.expected)) << out;
    }
}

TEST(CompletionAndManualTest, TheManualDescribesEveryCommand) {
    const std::vector<ToolCommand> commands = ListCommands();
    EXPECT_GT(commands.size(), 60u);
    const std::string manual = ManualText("morvane.1.in");
    for (const ToolCommand& command : commands) {
        EXPECT_NE(manual.find("morvane " + command.path), std::string::npos) << command.path << " is not in the manual";
    }
}

TEST(CompletionAndManualTest, TheSimulatorsManualDescribesEveryOption) {
    std::string usage;
    if (FILE* pipe = popen(MORVANE_SIM " --help 2>&1", "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) usage += buffer;
        pclose(pipe);
    }
    const std::string manual = ManualText("morvane-sim.1.in");
    std::set<std::string> options;
    for (auto start = usage.find("--"); start != std::string::npos; start = usage.find("--", start + 2)) {
        const auto end = usage.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", start + 2);
        options.insert(usage.substr(start, end - start));
    }
    EXPECT_GE(options.size(), 7u) << usage;
    for (const std::string& name : options) EXPECT_NE(manual.find(name), std::string::npos) << name;
}

}  // namespace
