/*
 * Reads the publisher's settings and collects their mistakes instead of stopping at the first.
 * LoadConfig() feeds the main file and then its drop-ins through inih into one PublishConfig;
 * OnKey() looks up the pair of section and name in Keys() and runs its setter, so a later file
 * overrides an earlier one. CheckWhole() follows once the last file is read, since it compares
 * keys that may come from different files. FileProblems() and PasswordFileProblem() look at the
 * named files on disk, apart from the parsing.
 */
#include "publish_config.h"

#include "atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <ini.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane::publish {
namespace {

// A key's setter: the value's problem, or an empty text when the value was taken.
using Setter = std::function<std::string(PublishConfig&, const std::string&)>;

// Section and name must match exactly, including case. A setter that returns a problem leaves its
// field as it was, so an earlier valid value survives a bad one.
struct Key {
    const char* section;
    const char* name;
    Setter set;
};

std::string TakeText(std::string& field, const std::string& value) {
    field = value;
    return {};
}

// The pointer to member lets one lambda serve all the plain text keys. An empty value is taken
// too, so a drop-in can clear a path set before it.
Setter Text(std::string BrokerSettings::*field) {
    return [field](PublishConfig& config, const std::string& value) { return TakeText(config.broker.*field, value); };
}

std::optional<long long> WholeNumber(const std::string& value) {
    long long number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // from_chars stops at the first character it cannot use, so comparing `end` refuses "10s"; an
    // empty text or a number beyond long long sets `error`.
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return number;
}

std::optional<double> Number(const std::string& value) {
    double number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // from_chars also reads "inf" and "nan", which the isfinite test turns away.
    if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(number)) return std::nullopt;
    return number;
}

std::string Between(int& field, const std::string& value, long long low, long long high, const char* unit) {
    const auto number = WholeNumber(value);
    // Both bounds are allowed values. They are tested before the cast to int: 4294967297 would
    // otherwise wrap to 1 and pass as a port.
    if (!number || *number < low || *number > high) {
        return "\"" + value + "\" is not a whole number of " + unit + " from " + std::to_string(low) + " to " +
               std::to_string(high);
    }
    field = static_cast<int>(*number);
    return {};
}

std::string Positive(double& field, const std::string& value, const char* what) {
    const auto number = Number(value);
    if (!number || *number <= 0) return "\"" + value + "\" is not a number of " + what + " above 0";
    field = *number;
    return {};
}

// A topic level may not hold MQTT's wildcards; a prefix may not end in a separator.
std::string TopicProblem(const std::string& value, bool one_level) {
    if (value.empty()) return "is empty";
    if (value.find_first_of("+#") != std::string::npos) return "\"" + value + "\" holds a wildcard (+ or #)";
    if (one_level && value.find('/') != std::string::npos) return "\"" + value + "\" holds a '/'";
    // The suffixes begin with '/', so a prefix "fleet/" would give "fleet//state" with an empty
    // level. front() and back() need the test for an empty text above.
    if (value.front() == '/' || value.back() == '/') return "\"" + value + "\" begins or ends with '/'";
    return {};
}

const std::vector<Key>& Keys() {
    static const std::vector<Key> keys = {
        {"Broker", "Address", Text(&BrokerSettings::address)},
        {"Broker", "Port",
         [](PublishConfig& c, const std::string& v) { return Between(c.broker.port, v, 1, 65535, "port"); }},
        {"Broker", "TLS",
         [](PublishConfig& c, const std::string& v) -> std::string {
             if (v == "yes" || v == "true" || v == "1") {
                 c.broker.tls = true;
             } else if (v == "no" || v == "false" || v == "0") {
                 c.broker.tls = false;
             } else {
                 return "\"" + v + "\" is neither yes nor no";
             }
             return {};
         }},
        {"Broker", "CAFile", Text(&BrokerSettings::ca_file)},
        {"Broker", "CertFile", Text(&BrokerSettings::cert_file)},
        {"Broker", "KeyFile", Text(&BrokerSettings::key_file)},
        {"Broker", "Username", Text(&BrokerSettings::username)},
        {"Broker", "PasswordFile", Text(&BrokerSettings::password_file)},
        {"Broker", "KeepAliveSec",
         [](PublishConfig& c, const std::string& v) { return Between(c.broker.keep_alive_s, v, 5, 3600, "seconds"); }},
        {"Broker", "BacklogPerSecond",
         [](PublishConfig& c, const std::string& v) {
             return Positive(c.broker.backlog_per_second, v, "events per second");
         }},
        {"Broker", "MaxAgeDays",
         [](PublishConfig& c, const std::string& v) -> std::string {
             if (v.empty()) {
                 // An empty value unsets the age, so a drop-in can take back one given earlier.
                 c.broker.max_age_days.reset();
                 return {};
             }
             double days = 0;
             std::string problem = Positive(days, v, "days");
             if (problem.empty()) c.broker.max_age_days = days;
             return problem;
         }},
        {"Topics", "Prefix",
         [](PublishConfig& c, const std::string& v) {
             std::string problem = TopicProblem(v, false);
             if (problem.empty()) c.topic_prefix = v;
             return problem;
         }},
        {"Topics", "VehicleId",
         [](PublishConfig& c, const std::string& v) {
             // Empty is allowed here, unlike for Prefix=: MakeTopics() then uses the host name.
             std::string problem = v.empty() ? std::string() : TopicProblem(v, true);
             if (problem.empty()) c.vehicle_id = v;
             return problem;
         }},
        {"State", "IntervalSec",
         [](PublishConfig& c, const std::string& v) { return Between(c.state_interval_s, v, 1, 86400, "seconds"); }},
    };
    return keys;
}

// One file being read: inih calls the reader once per line, so the reader counts them.
struct Reading {
    FILE* file;
    std::string name;
    int line = 0;
    bool line_open = false;  // the last piece read did not end its line
    LoadedConfig* loaded;
};

char* ReadLine(char* buffer, int size, void* stream) {
    auto& reading = *static_cast<Reading*>(stream);
    char* got = std::fgets(buffer, size, reading.file);
    if (got == nullptr) return nullptr;
    // fgets returns a long line in pieces, and just the first one counts. With a buffer of 200, a
    // line of 300 characters comes in two; the second finds line_open set, so later problems keep
    // their right line number.
    if (!reading.line_open) ++reading.line;
    const std::size_t length = std::strlen(got);
    reading.line_open = length == 0 || got[length - 1] != '\n';
    return got;
}

int OnKey(void* user, const char* section, const char* name, const char* value) {
    auto& reading = *static_cast<Reading*>(user);
    const auto& keys = Keys();
    const auto key = std::find_if(keys.begin(), keys.end(), [&](const Key& k) {
        return std::strcmp(k.section, section) == 0 && std::strcmp(k.name, name) == 0;
    });
    std::string problem;
    if (key == keys.end()) {
        const bool known_section =
            std::any_of(keys.begin(), keys.end(), [&](const Key& k) { return std::strcmp(k.section, section) == 0; });
        problem = known_section ? "unknown key " + std::string(name) + "= in [" + section + "]"
                                : "unknown section [" + std::string(section) + "]";
    } else {
        problem = key->set(reading.loaded->config, value);
        if (!problem.empty()) problem = std::string(name) + "=: " + problem;
    }
    // inih calls this before it reads on, so reading.line is still the line of this key.
    if (!problem.empty()) reading.loaded->problems.push_back({reading.name, reading.line, problem});
    // Returns 1 even for a bad key: with 0, inih would count the line as an error of its own, and
    // ReadFile() would report it a second time as bad syntax.
    return 1;
}

// false when the file cannot be opened (errno set).
bool ReadFile(const std::string& path, LoadedConfig& loaded) {
    FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) return false;
    Reading reading{file, path, 0, false, &loaded};
    const int first_error = ini_parse_stream(ReadLine, &reading, OnKey, &reading);
    std::fclose(file);
    // inih returns the number of the first line it could not parse, so a file adds at most one
    // problem of this kind, beside those from OnKey().
    if (first_error > 0) {
        loaded.problems.push_back({path, first_error, "not a [Section], a Key=Value or a comment (or too long)"});
    }
    return true;
}

// A missing directory simply means no drop-ins. readdir gives no fixed order, so the names are
// sorted; the order is by bytes, which puts 10-a.conf before 9-a.conf and lets the latter win.
std::vector<std::string> DropIns(const std::string& directory) {
    std::vector<std::string> files;
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return files;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 5 && name.ends_with(".conf") && name.front() != '.') files.push_back(directory + "/" + name);
    }
    ::closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

void CheckWhole(const std::string& file, LoadedConfig& loaded) {
    const BrokerSettings& broker = loaded.config.broker;
    auto problem = [&](std::string message) { loaded.problems.push_back({file, 0, std::move(message)}); };
    if (broker.address.empty()) problem("[Broker] Address= is not set: the broker to publish to");
    // The two differ in being empty when exactly one of them is set.
    if (broker.cert_file.empty() != broker.key_file.empty())
        problem("[Broker] CertFile= and KeyFile= go together: the client certificate and its key");
    // A key file alone is not tested here, because the check above has already reported it.
    if (!broker.tls && (!broker.ca_file.empty() || !broker.cert_file.empty()))
        problem("[Broker] CAFile=, CertFile= and KeyFile= need TLS=yes");
    if (!broker.password_file.empty() && broker.username.empty()) problem("[Broker] PasswordFile= needs Username=");
}

}  // namespace

std::string ConfigProblem::Text() const {
    return line > 0 ? file + ":" + std::to_string(line) + ": " + message : file + ": " + message;
}

LoadedConfig LoadConfig(const std::string& file) {
    LoadedConfig loaded;
    // Without the main file the drop-ins are not read and CheckWhole() is skipped, so the one
    // problem is not followed by others that merely result from it.
    if (!ReadFile(file, loaded)) {
        loaded.problems.push_back({file, 0, std::string("cannot be read: ") + std::strerror(errno)});
        return loaded;
    }
    for (const std::string& drop_in : DropIns(file + ".d")) {
        if (!ReadFile(drop_in, loaded))
            loaded.problems.push_back({drop_in, 0, std::string("cannot be read: ") + std::strerror(errno)});
    }
    CheckWhole(file, loaded);
    return loaded;
}

// Paths left empty are passed over. The certificate files need just be readable by the user
// running this, while the password file must also pass the stricter test of its mode.
std::vector<ConfigProblem> FileProblems(const std::string& file, const PublishConfig& config) {
    std::vector<ConfigProblem> problems;
    if (!config.broker.password_file.empty()) {
        if (const auto why = PasswordFileProblem(config.broker.password_file))
            problems.push_back({file, 0, "[Broker] PasswordFile=: " + *why});
    }
    for (const std::string* path : {&config.broker.ca_file, &config.broker.cert_file, &config.broker.key_file}) {
        if (!path->empty() && ::access(path->c_str(), R_OK) != 0)
            problems.push_back({file, 0, *path + " cannot be read: " + std::strerror(errno)});
    }
    return problems;
}

std::optional<std::string> PasswordFileProblem(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return path + " cannot be read: " + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return path + " is not a file";
    // The mask covers all bits of group and others: 0640 & 077 is 040, so it is refused and shown
    // as 0640, while 0600 and 0400 pass. stat follows a symbolic link, so the mode is that of its
    // target.
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return path + " has mode " + mode + ": others may read it; it must be 0600 (chmod 600 " + path + ")";
    }
    return std::nullopt;
}

std::optional<std::string> ReadPassword(const std::string& path) {
    auto text = ReadWholeFile(path);
    if (!text) return std::nullopt;
    // Just the first line is the password; the newline an editor leaves at the end would otherwise
    // be sent as part of it.
    const auto end = text->find_first_of("\r\n");
    if (end != std::string::npos) text->resize(end);
    return text;
}

}  // namespace morvane::publish
