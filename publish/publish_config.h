// The publisher's configuration: /etc/morvane/publish.conf, then publish.conf.d/*.conf in
// name order (a later file's key wins), in the INI form the agent's configuration has.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morvane::publish {

inline constexpr const char* kDefaultConfig = "/etc/morvane/publish.conf";

struct BrokerSettings {
    std::string address;  // host name or IP address; never logged
    int port = 8883;
    bool tls = true;
    std::string ca_file;  // empty: the system's certificate authorities
    std::string cert_file;
    std::string key_file;
    std::string username;
    std::string password_file;
    int keep_alive_s = 30;
    double backlog_per_second = 100;     // events of a backlog sent per second; live events are not held back
    std::optional<double> max_age_days;  // older backlog is skipped; none: nothing is skipped
};

struct PublishConfig {
    BrokerSettings broker;
    std::string topic_prefix = "morvane/%H";  // %H: VehicleId=, else the host name
    std::string vehicle_id;
    int state_interval_s = 60;
};

// One mistake in a file: line 0 when it is not on a line (a key that is missing).
struct ConfigProblem {
    std::string file;
    int line = 0;
    std::string message;
    std::string Text() const;  // FILE:LINE: message
};

struct LoadedConfig {
    PublishConfig config;
    std::vector<ConfigProblem> problems;  // empty: the configuration can be used
};

// Reads `file` and then `file`.d/*.conf.
LoadedConfig LoadConfig(const std::string& file);

// The files the configuration names that cannot be used now (--check-config says so; a
// running publisher tries them again at each connection, so that mending them is enough).
std::vector<ConfigProblem> FileProblems(const std::string& file, const PublishConfig& config);

// Why the password file may not be used (missing, unreadable, readable or writable by
// others than its owner); none when it may. Checked at every connection, so that a mended
// file is taken without a restart.
std::optional<std::string> PasswordFileProblem(const std::string& path);

// The password: the file's first line.
std::optional<std::string> ReadPassword(const std::string& path);

}  // namespace morvane::publish
