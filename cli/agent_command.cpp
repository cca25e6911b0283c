#include "agent_command.h"

#include "board_failure.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace morvane::cli {
namespace {

// A reader that does not know the agent's PollSec= counts the file stale after this long.
constexpr double kStaleSeconds = 10;

std::string StateFile() {
    const char* named = std::getenv("MORVANE_STATE_FILE");
    return named && *named ? named : "/run/morvane/state.json";
}

std::string In(double seconds) { return std::to_string(static_cast<long>(std::ceil(std::max(0.0, seconds)))) + " s"; }

int ShowAgent(bool json) {
    const std::string path = StateFile();
    std::ifstream in(path);
    const nlohmann::ordered_json state = in ? nlohmann::ordered_json::parse(in, nullptr, false) : nullptr;
    if (!state.is_object() || !state.contains("agent") || !state["time"].is_number()) {
        if (json) std::cout << "null\n";
        std::cerr << "morvane: " << path
                  << " cannot be read: is morvane-agent running? (systemctl status morvane-agent)" << std::endl;
        return kExitNoConnection;
    }
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const bool stale = now - state["time"].get<double>() > kStaleSeconds;
    if (json) {
        std::cout << state.dump(2) << '\n';
    } else {
        const auto& agent = state["agent"];
        std::cout << "Agent:     " << (stale ? "not running (its state file is stale)" : "running") << ", pid "
                  << agent.value("pid", 0) << ", version " << agent.value("version", std::string("?")) << '\n';
        std::cout << "Board:     " << (agent.value("board_reachable", false) ? "reachable" : "unreachable") << '\n';
        const auto& board = state["board"];
        std::string ignition = "unknown";
        if (board.is_object() && board["system"].is_object() && board["system"]["ignition"].is_boolean())
            ignition = board["system"]["ignition"].get<bool>() ? "on" : "off";
        std::cout << "Ignition:  " << ignition << '\n';
        const auto& pending = agent["pending"];
        if (pending.is_object()) {
            std::cout << "Pending:   " << pending.value("action", std::string()) << " ("
                      << pending.value("reason", std::string()) << ")";
            if (pending.value("requested", false)) {
                std::cout << ", requested";
            } else {
                std::cout << " in " << In(pending.value("at", now) - now);
            }
            if (pending["deadline"].is_number())
                std::cout << "; the board cuts the power in " << In(pending["deadline"].get<double>() - now);
            std::cout << '\n';
        } else {
            std::cout << "Pending:   nothing\n";
        }
        const auto& watchdog = agent["watchdog"];
        if (watchdog.is_object() && watchdog.value("enabled", false)) {
            std::cout << "Watchdog:  fed by the agent, time-out " << watchdog.value("timeout_s", 0) << " s";
            if (watchdog["last_fed"].is_number())
                std::cout << ", last fed " << In(now - watchdog["last_fed"].get<double>()) << " ago";
            std::cout << '\n';
        } else {
            std::cout << "Watchdog:  not fed by the agent\n";
        }
        if (agent["warnings"].is_array()) {
            for (const auto& warning : agent["warnings"])
                std::cout << "Warning:   " << warning.get<std::string>() << '\n';
        }
    }
    return stale ? kExitNoConnection : kExitSuccess;
}

}  // namespace

void AddAgentCommand(CommandTree& tree) {
    CLI::App& app = tree.Add(
        "agent", "What morvane-agent sees and will do: the ignition, a pending action, the watchdog, its warnings",
        [&json = tree.json()] { return ShowAgent(json); }, {}, false);
    app.add_flag("-j,--json", tree.json(), "Print JSON instead of text");
}

}  // namespace morvane::cli
