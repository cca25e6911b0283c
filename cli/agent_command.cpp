/*
 * Reads the agent's state file once through ReadAgentState and prints it as raw JSON or as
 * labelled text lines. AddAgentCommand registers the command, whose action calls ShowAgent; that
 * wraps ShowState and turns a JSON type error into a message and an exit code. Ages and countdowns
 * are all measured from the moment the file was read, not from the moment of printing.
 */
#include "agent_command.h"

#include "agent_state.h"
#include "board_failure.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <iostream>
#include <string>

namespace morvane::cli {
namespace {

// Rounds up, so that 0.2 s left still reads "1 s"; a moment already past is held at "0 s" instead
// of going negative.
std::string In(double seconds) { return std::to_string(static_cast<long>(std::ceil(std::max(0.0, seconds)))) + " s"; }

int ShowState(bool json);

// value() and get() throw when a member has an unexpected type, such as a pid stored as text. Text
// lines printed before the throw stay on standard output.
int ShowAgent(bool json) {
    try {
        return ShowState(json);
    } catch (const nlohmann::ordered_json::exception& error) {
        std::cerr << "morvane: " << ReadAgentState().path << " is not a state file of morvane-agent: " << error.what()
                  << std::endl;
        return kExitNoConnection;
    }
}

int ShowState(bool json) {
    const AgentState read = ReadAgentState();
    if (!read.readable()) {
        // Standard output stays valid JSON for a program that parses it; the reason goes to
        // standard error.
        if (json) std::cout << "null\n";
        std::cerr << "morvane: " << read.path
                  << " cannot be read: is morvane-agent running? (systemctl status morvane-agent)" << std::endl;
        return kExitNoConnection;
    }
    const nlohmann::ordered_json& state = read.document;
    const double now = read.now;
    const bool stale = !read.fresh;
    if (json) {
        std::cout << state.dump(2) << '\n';
    } else {
        const auto& agent = Member(state, "agent");
        std::cout << "Agent:     " << (stale ? "not running (its state file is stale)" : "running") << ", pid "
                  << agent.value("pid", 0) << ", version " << agent.value("version", std::string("?")) << '\n';
        std::cout << "Board:     " << (agent.value("board_reachable", false) ? "reachable" : "unreachable") << '\n';
        const auto& board = Member(state, "board");
        std::string ignition = "unknown";
        // Member yields null for a missing link, so the chain needs no checks, and a value that is
        // not a boolean leaves "unknown".
        const auto& on = Member(Member(board, "system"), "ignition");
        if (on.is_boolean()) ignition = on.get<bool>() ? "on" : "off";
        std::cout << "Ignition:  " << ignition << '\n';
        const auto& pending = Member(agent, "pending");
        if (pending.is_object()) {
            std::cout << "Pending:   " << pending.value("action", std::string()) << " ("
                      << pending.value("reason", std::string()) << ")";
            if (pending.value("requested", false)) {
                std::cout << ", requested";
            } else {
                // Without "at" the difference is 0 and this prints "in 0 s". With now at 1000 and
                // "at" at 1029.4 it prints "in 30 s".
                std::cout << " in " << In(pending.value("at", now) - now);
            }
            if (Member(pending, "deadline").is_number())
                std::cout << "; the board cuts the power in " << In(Member(pending, "deadline").get<double>() - now);
            std::cout << '\n';
        } else {
            std::cout << "Pending:   nothing\n";
        }
        const auto& watchdog = Member(agent, "watchdog");
        // Null never equals "agent", so past this test the watchdog is known to be an object and
        // value() can be called on it.
        if (Member(watchdog, "owner") == "agent") {
            std::cout << "Watchdog:  fed by the agent, time-out " << watchdog.value("timeout_s", 0) << " s";
            if (Member(watchdog, "last_fed").is_number())
                std::cout << ", last fed " << In(now - Member(watchdog, "last_fed").get<double>()) << " ago";
            std::cout << '\n';
        } else if (watchdog.is_object() && watchdog.value("enabled", false)) {
            const auto& timeout = Member(watchdog, "timeout_s");
            std::cout << "Watchdog:  on"
                      << (timeout.is_number() ? ", time-out " + std::to_string(timeout.get<int>()) + " s" : "")
                      << ", not fed by the agent ([Watchdog] Enable=yes in /etc/morvane/agent.conf)\n";
        } else {
            std::cout << "Watchdog:  off\n";
        }
        if (Member(agent, "warnings").is_array()) {
            for (const auto& warning : Member(agent, "warnings"))
                std::cout << "Warning:   " << warning.get<std::string>() << '\n';
        }
    }
    // A stale file is still printed in full, but the exit code reports it. The JSON output adds no
    // staleness mark of its own.
    return stale ? kExitNoConnection : kExitSuccess;
}

}  // namespace

// The flag and the action share the variable behind tree.json(): the action holds a reference, so
// it sees the value at the time it runs, not at registration.
void AddAgentCommand(CommandTree& tree) {
    CLI::App& app = tree.Add(
        "agent", "What morvane-agent sees and will do: the ignition, a pending action, the watchdog, its warnings",
        [&json = tree.json()] { return ShowAgent(json); }, {}, false);
    app.add_flag("-j,--json", tree.json(), "Print JSON instead of text");
}

}  // namespace morvane::cli
