// What the agent is told to do: agent.conf and its drop-ins in systemd's INI syntax. Each
// key is a row of data (its section, name, kind of value, range, default and one line of
// explanation), from which the reader checks values and the installed agent.conf is
// written. A mistake is a problem with its file and line; the key keeps its default.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::agent {

enum class Action { kPowerOff, kSuspend, kHibernate, kIgnore };

// "poweroff", "suspend", "hibernate", "ignore".
std::string_view ActionName(Action action);

struct AgentConfig {
    // [Board]
    double poll_s = 2;
    double settings_poll_s = 60;
    // [Ignition]
    Action off_action = Action::kPowerOff;
    double off_delay_s = 30;
    double boot_grace_s = 300;
    // [SleepKey]
    Action key_action = Action::kSuspend;
    bool key_ignore_inhibited = false;
    double key_holdoff_s = 10;
    // [Alarms]
    Action lower_voltage_action = Action::kPowerOff;
    double lower_voltage_delay_s = 30;
    Action over_temperature_action = Action::kIgnore;
    // [BatteryModule]
    Action input_lost_action = Action::kPowerOff;
    double input_lost_delay_s = 60;
    Action low_battery_action = Action::kPowerOff;
    // [Shutdown]
    double budget_s = 25;
    // [Watchdog]
    bool watchdog_enable = false;
    double watchdog_timeout_s = 60;
    double watchdog_reboot_timeout_s = 0;
    // [History]
    double history_commit_s = 60;
    int history_keep_days = 14;
    int history_max_megabytes = 64;
    double history_sample_s = 900;
};

// A mistake in a file: "FILE:LINE: message" (no line for a file that cannot be read).
struct ConfigProblem {
    std::string file;
    int line = 0;
    std::string message;
    std::string Text() const;
};

struct LoadedConfig {
    AgentConfig config;
    std::vector<ConfigProblem> problems;
    std::vector<std::string> files;  // the files read, in order
};

// The places the configuration is read from: `main` (when it exists), then `main`.d/*.conf
// in name order, a later file overriding an earlier one.
std::vector<std::string> ConfigFiles(const std::string& main);

// Reads the files of ConfigFiles(main).
LoadedConfig LoadConfig(const std::string& main);

// The default configuration file.
inline constexpr std::string_view kDefaultConfigFile = "/etc/morvane/agent.conf";

// The installed agent.conf: every key commented out at its default with its explanation.
std::string DefaultConfigText();

// Parses a time span: "30", "30s", "1.5", "2min", "1h", "1min 30s", "500ms". False for
// anything else.
bool ParseTimeSpan(std::string_view text, double& seconds);

}  // namespace morvane::agent
