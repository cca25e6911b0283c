// morvane-agent: looks after a headless vehicle computer. It watches the board through
// morvaned, shuts the computer down cleanly before the board cuts its power, acts on the
// sleep key, the alarms and a failing supply through logind, feeds the board's watchdog
// when told to, and writes what it sees to a state file for the other programs.
#include "agent_config.h"
#include "agent_loop.h"
#include "history_recorder.h"
#include "recorder.h"
#include "state_file.h"

#include <CLI/CLI.hpp>

#include <iostream>

int main(int argc, char** argv) {
    using namespace morvane::agent;
    CLI::App app(
        "Looks after a vehicle computer: shuts it down cleanly before the board cuts its power, acts on "
        "the sleep key, alarms and a failing supply, and feeds the board's watchdog",
        "morvane-agent");
    std::string config_file(kDefaultConfigFile);
    std::string state_file(kDefaultStateFile);
    bool check_config = false;
    app.add_option("--config", config_file,
                   "Read this file, then FILE.d/*.conf, instead of /etc/morvane/agent.conf and its drop-ins");
    app.add_option("--state-file", state_file, "Where to write the state file (default /run/morvane/state.json)");
    std::string history_file(kDefaultHistoryFile);
    app.add_option("--history", history_file,
                   "Where to keep the history of readings and events (default /var/lib/morvane/history.db)");
    app.add_flag("--check-config", check_config,
                 "Read the configuration, print each problem as FILE:LINE: message, exit 1 if there is one");
    app.set_version_flag("--version", "morvane-agent " MORVANE_VERSION);
    CLI11_PARSE(app, argc, argv);

    AgentSetup setup{LoadConfig(config_file), state_file};
    if (check_config) {
        for (const ConfigProblem& problem : setup.config.problems) std::cerr << problem.Text() << '\n';
        return setup.config.problems.empty() ? 0 : 1;
    }
    // Without a history the agent still looks after the computer.
    Recorder nothing;
    const std::unique_ptr<Recorder> history = OpenHistory(history_file, setup.config.config);
    return RunAgent(setup, history ? *history : nothing);
}
