// morvane-publish: ships the events and the state that the agent recorded to one MQTT
// broker, at least once, and loses nothing while the vehicle is out of reach.
#include "agent_state.h"
#include "event_history.h"
#include "publish_config.h"
#include "publish_log.h"
#include "publisher.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>

// Parses the options over their defaults, loads the configuration, prints its mistakes to stderr,
// and then either ends the check or hands over to RunPublisher(). Status 1 stands for mistakes in
// the configuration and 2 for a usage error; in a normal run the status is what RunPublisher()
// returns.
int main(int argc, char** argv) {
    using namespace morvane::publish;
    CLI::App app{
        "Publishes the events and the state that morvane-agent recorded to an MQTT broker, at least once: a "
        "cursor on disk remembers the last event the broker acknowledged. Runs in the foreground; stops on SIGTERM "
        "or SIGINT.",
        "morvane-publish"};
    std::string config_file = kDefaultConfig;
    bool check_config = false;
    const char* state_file = std::getenv("MORVANE_STATE_FILE");
    // The environment is read before the options are parsed, so --state-file overrides
    // MORVANE_STATE_FILE, which in turn overrides the built-in path.
    PublisherPaths paths{kDefaultHistory, state_file ? state_file : kDefaultStateFile, kDefaultCursor};
    app.add_option("--config", config_file,
                   "Read FILE, then FILE.d/*.conf (default " + std::string(kDefaultConfig) + ")")
        ->option_text("FILE");
    app.add_flag("--check-config", check_config,
                 "Check the configuration, print each mistake as FILE:LINE: message, exit 1 if there is one");
    app.add_option("--history", paths.history, "The agent's history database (default " + paths.history + ")")
        ->option_text("PATH");
    app.add_option("--state-file", paths.state_file,
                   "The agent's state file (default: MORVANE_STATE_FILE, else " + std::string(kDefaultStateFile) + ")")
        ->option_text("PATH");
    app.add_option("--cursor", paths.cursor,
                   "The last event the broker acknowledged (default " + std::string(kDefaultCursor) +
                       "); the counters for morvane metrics go beside it, in .status")
        ->option_text("PATH");
    app.set_version_flag("--version", "morvane-publish " MORVANE_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version end well; a usage error has status 2, as the kit's other programs.
        return app.exit(error) == 0 ? 0 : 2;
    }

    LoadedConfig loaded = LoadConfig(config_file);
    if (check_config) {
        // The files that the settings name are looked at here just for the check; a normal start
        // goes on without these findings.
        for (ConfigProblem& problem : FileProblems(config_file, loaded.config))
            loaded.problems.push_back(std::move(problem));
    }
    for (const ConfigProblem& problem : loaded.problems) std::fprintf(stderr, "%s\n", problem.Text().c_str());
    if (check_config) return loaded.problems.empty() ? 0 : 1;
    // A single mistake, even an unknown key in a drop-in, stops the start, so the publisher does
    // not run on settings half taken.
    if (!loaded.problems.empty()) {
        Log(Priority::kError, Entry::kPlain,
            "the configuration has " + std::to_string(loaded.problems.size()) +
                " mistake(s), not starting (morvane-publish --check-config)");
        return 1;
    }
    return RunPublisher(loaded.config, paths);
}
