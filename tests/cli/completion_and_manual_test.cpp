// The bash completion the tool writes, tried in bash, and the manual pages: every
// command the tool has is completed and described, every option of the simulator too.
#include "cli_fixture.h"

#include <cstdio>
#include <fstream>
#include <set>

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

// The commands of `morvane <path> --help`, followed down: "wwan set", "battery gpo set".
void CollectCommands(const std::string& path, std::vector<std::string>& commands) {
    std::vector<std::string> args;
    std::istringstream words(path);
    for (std::string word; words >> word;) args.push_back(word);
    args.push_back("--help");
    const Finished help = RunMorvane(args, "/nonexistent/morvane-port");
    const auto subcommands = help.out.find("Subcommands:\n");
    if (subcommands == std::string::npos) return;
    std::istringstream lines(help.out.substr(subcommands + 13));
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        const std::string command = path.empty() ? name : path + " " + name;
        commands.push_back(command);
        CollectCommands(command, commands);
    }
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

TEST(CompletionAndManualTest, BashCompletesCommandsOptionsAndPorts) {
    const Finished script = RunMorvane({"completion", "bash"}, "/nonexistent/morvane-port");
    ASSERT_EQ(script.exit_code, 0) << script.err;
    const std::pair<std::string, std::string> cases[] = {
        {"morvane ba", "battery"},
        {"morvane battery ", "gpo delay save --help --json"},
        {"morvane battery gpo ", "set --help"},
        {"morvane --port /tmp/x gs", "gsensor"},
        {"morvane events --count 3 --j", "--json"},
        {"morvane wwan ", "set --help"},
        {"morvane watchdog set --", "--help --enable --disable --timeout"},
        {"morvane nosuch ", "info status poe battery gsensor events"},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        const std::string out = Bash(script.out +
                                     "COMP_WORDS=(" + line + (line.ends_with(" ") ? "''" : "") + ")\n"
                                     "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                                     "_morvane\n"
                                     "echo \"${COMPREPLY[*]}\"\n");
        EXPECT_EQ(out.substr(0, expected.size()), expected) << out;
    }
}

TEST(CompletionAndManualTest, TheManualDescribesEveryCommand) {
    std::vector<std::string> commands;
    CollectCommands("", commands);
    EXPECT_GT(commands.size(), 40u);
    const std::string manual = ManualText("morvane.1.in");
    for (const std::string& command : commands) {
        EXPECT_NE(manual.find("morvane " + command), std::string::npos) << command << " is not in the manual";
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
