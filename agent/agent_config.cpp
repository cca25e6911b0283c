/*
 * Turns the configuration files into one AgentConfig and prints the annotated default file, both
 * driven by the table in KeyRows. LoadConfig lists the files and ReadFile hands them to inih,
 * which pulls lines through Reader and passes keys with their values to Handler; Handler finds the
 * row, and Apply parses, checks and stores the value. The three reading functions share a
 * FileRead, whose line count ties a mistake to its place. Problems are collected rather than
 * thrown, so reading goes on after one. All files write into the same AgentConfig, so their order
 * decides which value stands.
 */
#include "agent_config.h"

#include <ini.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <variant>

namespace morvane::agent {
namespace {

// The accepted words of an action key.
struct ActionWords {
    std::vector<Action> allowed;
};

// Bounds in seconds, both inclusive. With {3, 255, true, true}, 0, 3 and "1min" (60) pass, 2 is
// below the range and 3.5 is not whole.
struct SpanRange {
    double min;
    double max;
    bool zero_allowed = false;  // 0 switches the setting off, below `min`
    bool whole = false;         // whole seconds only
};

// A whole number of something other than seconds (days, megabytes).
struct CountRange {
    int min;
    int max;
    std::string_view unit;
};

using Target = std::variant<double AgentConfig::*, bool AgentConfig::*, Action AgentConfig::*, int AgentConfig::*>;

// The type of `target` fixes what `check` must hold: SpanRange for double, ActionWords for Action,
// CountRange for int and monostate for bool. Apply fetches the check with std::get, so a wrong
// pairing compiles and throws std::bad_variant_access when a file first gives that key a value.
struct KeyRow {
    std::string_view section;
    std::string_view key;
    Target target;
    std::variant<std::monostate, SpanRange, ActionWords, CountRange> check;
    std::string_view explanation;
};

// ParseAction searches this list, so an action left out of it cannot be read for any key. Its
// order is also the order of the words in Apply's message.
const std::vector<Action> kAllActions{Action::kPowerOff, Action::kSuspend, Action::kHibernate, Action::kIgnore};
const std::vector<Action> kPowerOffOrIgnore{Action::kPowerOff, Action::kIgnore};

// Rows of one section must stay next to each other: DefaultConfigText prints a header whenever the
// section changes from one row to the next, so a split section would appear twice. Sections and
// keys are matched exactly, case included.
const std::vector<KeyRow>& KeyRows() {
    static const std::vector<KeyRow> rows = {
        {"Board", "PollSec", &AgentConfig::poll_s, SpanRange{0.1, 3600},
         "how often the live readings (ignition, voltages, temperatures, battery module, PoE) are read"},
        {"Board", "SettingsPollSec", &AgentConfig::settings_poll_s, SpanRange{1, 86400},
         "how often the settings and versions are read"},
        {"Ignition", "OffAction", &AgentConfig::off_action, ActionWords{kAllActions},
         "poweroff, suspend, hibernate or ignore, once the ignition has stayed off for OffDelaySec="},
        {"Ignition", "OffDelaySec", &AgentConfig::off_delay_s, SpanRange{0, 86400},
         "how long the ignition must stay off; a shorter dip is ignored"},
        {"Ignition", "BootGraceSec", &AgentConfig::boot_grace_s, SpanRange{0, 86400},
         "an ignition off since boot is acted on once it was seen on, or after this long"},
        {"SleepKey", "Action", &AgentConfig::key_action, ActionWords{kAllActions},
         "suspend, hibernate, poweroff or ignore, when the sleep key is pressed"},
        {"SleepKey", "IgnoreInhibited", &AgentConfig::key_ignore_inhibited, std::monostate{},
         "act on the key even while a program holds a block inhibitor for sleep"},
        {"SleepKey", "HoldoffSec", &AgentConfig::key_holdoff_s, SpanRange{0, 3600},
         "after start and after resuming, the key is not acted on for this long"},
        {"Alarms", "LowerVoltageAction", &AgentConfig::lower_voltage_action, ActionWords{kPowerOffOrIgnore},
         "poweroff or ignore, when the lower-voltage alarm stays raised for LowerVoltageDelaySec="},
        {"Alarms", "LowerVoltageDelaySec", &AgentConfig::lower_voltage_delay_s, SpanRange{0, 86400},
         "how long the lower-voltage alarm must stay raised"},
        {"Alarms", "OverTemperatureAction", &AgentConfig::over_temperature_action, ActionWords{kPowerOffOrIgnore},
         "poweroff or ignore, at once when the over-temperature alarm is raised"},
        {"BatteryModule", "InputLostAction", &AgentConfig::input_lost_action, ActionWords{kAllActions},
         "when the battery module reports the input lost and it has not come back for InputLostDelaySec="},
        {"BatteryModule", "InputLostDelaySec", &AgentConfig::input_lost_delay_s, SpanRange{0, 86400},
         "how long the input may stay lost"},
        {"BatteryModule", "LowBatteryAction", &AgentConfig::low_battery_action, ActionWords{kAllActions},
         "at once, when the battery module reports its battery low"},
        {"Shutdown", "BudgetSec", &AgentConfig::budget_s, SpanRange{0, 3600},
         "how long this computer takes to shut down: actions end before the board cuts the power"},
        {"Watchdog", "Enable", &AgentConfig::watchdog_enable, std::monostate{},
         "switch the board's hardware watchdog on and feed it while the system is healthy"},
        {"Watchdog", "TimeoutSec", &AgentConfig::watchdog_timeout_s, SpanRange{3, 255, false, true},
         "the watchdog's time-out, 3 to 255 s; it is fed every half of it"},
        {"Watchdog", "RebootTimeoutSec", &AgentConfig::watchdog_reboot_timeout_s, SpanRange{3, 255, true, true},
         "0, or the time-out that guards a shutdown and reboot (the watchdog then stays on)"},
        {"History", "CommitSec", &AgentConfig::history_commit_s, SpanRange{0, 3600, false, true},
         "the readings are written to the history together at most this often; events at once"},
        {"History", "KeepDays", &AgentConfig::history_keep_days, CountRange{1, 3650, "days"},
         "readings and events older than this many days are deleted"},
        {"History", "MaxMegabytes", &AgentConfig::history_max_megabytes, CountRange{1, 65536, "MB"},
         "the most the history takes on disk; the oldest readings go first"},
        {"History", "SampleSec", &AgentConfig::history_sample_s, SpanRange{1, 86400, false, true},
         "a reading that has not changed is written again after this long"},
    };
    return rows;
}

std::string Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

std::optional<bool> ParseBoolean(std::string_view text) {
    for (std::string_view yes : {"yes", "y", "true", "t", "on", "1"})
        if (text == yes) return true;
    for (std::string_view no : {"no", "n", "false", "f", "off", "0"})
        if (text == no) return false;
    return std::nullopt;
}

std::optional<Action> ParseAction(std::string_view text) {
    for (Action action : kAllActions)
        if (ActionName(action) == text) return action;
    return std::nullopt;
}

// %g drops trailing zeros, so 30.0 gives "30". It keeps six significant digits: 86400, the largest
// time in the table, prints in full, but 1000000 would become "1e+06".
std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// The text must be one that Apply accepts for the same row, since it is printed as a setting to
// uncomment. The last branch is written for double, so another type added to Target needs its own
// branch before it.
std::string DefaultText(const KeyRow& row, const AgentConfig& defaults) {
    return std::visit(
        [&](auto member) -> std::string {
            const auto& value = defaults.*member;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool>) {
                return value ? "yes" : "no";
            } else if constexpr (std::is_same_v<T, Action>) {
                return std::string(ActionName(value));
            } else if constexpr (std::is_same_v<T, int>) {
                return std::to_string(value);
            } else {
                return SecondsText(value);
            }
        },
        row.target);
}

// Sets the row's member from `value`; the message of the mistake otherwise.
std::optional<std::string> Apply(const KeyRow& row, const std::string& value, AgentConfig& config) {
    const AgentConfig defaults;
    const std::string name = std::string(row.key) + "=";
    // This has to come before the parsers, as none of them accepts an empty text. It lets a later
    // drop-in undo an earlier one: PollSec=5 followed by PollSec= gives 2 again.
    if (value.empty()) {
        // An empty value sets the default again, as in systemd's files.
        std::visit([&](auto member) { config.*member = defaults.*member; }, row.target);
        return std::nullopt;
    }
    if (auto* flag = std::get_if<bool AgentConfig::*>(&row.target)) {
        const auto parsed = ParseBoolean(value);
        if (!parsed)
            return name + ": \"" + value + "\" is not a boolean (yes or no); keeping " + DefaultText(row, defaults);
        // `flag` points to the member pointer inside the variant, so it is dereferenced once to
        // get that pointer, which `.*` then applies to config.
        config.** flag = *parsed;
        return std::nullopt;
    }
    if (auto* action = std::get_if<Action AgentConfig::*>(&row.target)) {
        const auto& allowed = std::get<ActionWords>(row.check).allowed;
        const auto parsed = ParseAction(value);
        // A known action can still be refused: "suspend" parses, but LowerVoltageAction= allows
        // just poweroff and ignore.
        if (!parsed || std::find(allowed.begin(), allowed.end(), *parsed) == allowed.end()) {
            std::string words;
            for (Action a : allowed) {
                if (!words.empty()) words += ", ";
                words += ActionName(a);
            }
            return name + ": \"" + value + "\" is not one of " + words + "; keeping " + DefaultText(row, defaults);
        }
        config.** action = *parsed;
        return std::nullopt;
    }
    if (auto* count = std::get_if<int AgentConfig::*>(&row.target)) {
        const CountRange& range = std::get<CountRange>(row.check);
        int parsed = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
        // from_chars stops at the first character that does not belong to the number, so the end
        // check is what refuses "14days" and "1.5". A number too big for int comes back as an
        // error, and "-3" parses but falls below the minimum.
        if (error != std::errc() || end != value.data() + value.size() || parsed < range.min || parsed > range.max) {
            return name + ": \"" + value + "\" is not a whole number from " + std::to_string(range.min) + " to " +
                   std::to_string(range.max) + " (" + std::string(range.unit) + "); keeping " +
                   DefaultText(row, defaults);
        }
        config.** count = parsed;
        return std::nullopt;
    }
    const auto member = std::get<double AgentConfig::*>(row.target);
    const SpanRange& range = std::get<SpanRange>(row.check);
    double seconds = 0;
    if (!ParseTimeSpan(value, seconds)) {
        return name + ": \"" + value + "\" is not a time span (seconds, or with s, min, h); keeping " +
               DefaultText(row, defaults);
    }
    // Zero is tested apart from the bounds, because RebootTimeoutSec= takes 0 or 3 to 255: 0
    // passes by the second half, 2 by neither.
    const bool in_range = (seconds >= range.min && seconds <= range.max) || (range.zero_allowed && seconds == 0);
    // Wholeness is tested on the total, after the units are applied: "1.5min" is 90 and passes,
    // "500ms" is 0.5 and does not.
    if (!in_range || (range.whole && seconds != std::floor(seconds))) {
        return name + ": " + value + " is out of range (" + (range.zero_allowed ? "0 or " : "") +
               SecondsText(range.min) + " to " + SecondsText(range.max) + " s" +
               (range.whole ? ", whole seconds" : "") + "); keeping " + DefaultText(row, defaults);
    }
    config.*member = seconds;
    return std::nullopt;
}

bool KnownSection(std::string_view section) {
    const auto& rows = KeyRows();
    return std::any_of(rows.begin(), rows.end(), [&](const KeyRow& row) { return row.section == section; });
}

// One file being read: inih reads it a line at a time through Reader, which counts the
// lines, so that each key's problem names its line; section headers are checked there too,
// so that an unknown section is named at its header even when it holds no keys.
struct FileRead {
    std::FILE* file;
    std::string path;
    // The line Reader handed out last. inih calls Handler for a line before it asks for the next,
    // so this is also the line of the key being handled.
    int line = 0;
    LoadedConfig* loaded;
    bool read_error = false;
};

// Takes the place of fgets for inih, with the same contract: null ends the parse. As null comes
// both at the end of the file and on a failed read, ferror is kept in read_error for ReadFile to
// tell them apart.
char* Reader(char* buffer, int size, void* stream) {
    auto* read = static_cast<FileRead*>(stream);
    char* got = std::fgets(buffer, size, read->file);
    if (!got) {
        read->read_error = std::ferror(read->file) != 0;
        return nullptr;
    }
    ++read->line;
    const std::string line = Trimmed(buffer);
    if (line.size() >= 2 && line.front() == '[') {
        const auto close = line.find(']');
        const std::string section = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        if (!KnownSection(section)) {
            read->loaded->problems.push_back({read->path, read->line, "unknown section [" + section + "]; ignored"});
        }
    }
    return got;
}

// inih takes a return of 0 as an error on that line. A mistake already added to the problems
// therefore still returns 1; otherwise ReadFile could report the same line again as malformed.
int Handler(void* user, const char* section, const char* name, const char* value) {
    auto* read = static_cast<FileRead*>(user);
    if (!KnownSection(section)) return 1;  // named at its header
    for (const KeyRow& row : KeyRows()) {
        if (row.section != section || row.key != name) continue;
        if (auto problem = Apply(row, Trimmed(value), read->loaded->config)) {
            read->loaded->problems.push_back({read->path, read->line, *problem});
        }
        return 1;
    }
    read->loaded->problems.push_back(
        {read->path, read->line, "unknown key " + std::string(name) + "= in [" + section + "]; ignored"});
    return 1;
}

void ReadFile(const std::string& path, LoadedConfig& loaded) {
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (!file) {
        loaded.problems.push_back({path, 0, std::string("cannot be read: ") + std::strerror(errno)});
        return;
    }
    loaded.files.push_back(path);
    FileRead read{file, path, 0, &loaded};
    const int error_line = ini_parse_stream(Reader, &read, Handler, &read);
    // Opening a directory for reading succeeds and the first read fails, so a directory named like
    // a drop-in is caught here and not by the test on fopen.
    if (read.read_error) {
        loaded.problems.push_back({path, 0, std::string("cannot be read: ") + std::strerror(EISDIR)});
    } else if (error_line > 0) {
        // inih returns the number of the first malformed line, so a file with several of them
        // still gets one entry here.
        loaded.problems.push_back({path, error_line, "not a [Section] header nor a Key=value line; ignored"});
    }
    std::fclose(file);
}

}  // namespace

// These words are file syntax as well as output: ParseAction compares against them, so changing
// one changes what the configuration accepts. The views point to string literals and stay valid
// for the whole run.
std::string_view ActionName(Action action) {
    switch (action) {
    case Action::kPowerOff:
        return "poweroff";
    case Action::kSuspend:
        return "suspend";
    case Action::kHibernate:
        return "hibernate";
    case Action::kIgnore:
        return "ignore";
    }
    return "ignore";
}

std::string ConfigProblem::Text() const {
    std::string text = file;
    if (line > 0) text.append(":").append(std::to_string(line));
    return text.append(": ").append(message);
}

// Adds up pairs of number and unit: "1min 30s" gives 60, then 90, and "1h30m" gives 5400, as no
// space is needed between pairs. Units are matched as whole lower-case words, so "5m" is 300 s and
// "5ms" is 0.005 s. `seconds` is written on success alone; on false, which includes empty or blank
// text, the caller's value is untouched.
bool ParseTimeSpan(std::string_view text, double& seconds) {
    struct Unit {
        std::string_view name;
        double seconds;
    };
    constexpr Unit kUnits[] = {{"ms", 0.001},  {"msec", 0.001}, {"s", 1},       {"sec", 1},     {"second", 1},
                               {"seconds", 1}, {"m", 60},       {"min", 60},    {"minute", 60}, {"minutes", 60},
                               {"h", 3600},    {"hr", 3600},    {"hour", 3600}, {"hours", 3600}};
    double total = 0;
    bool any = false;
    std::string_view rest = text;
    while (true) {
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        if (rest.empty()) break;
        double number = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
        // from_chars also reads "inf", "nan" and negative numbers, which are refused here. The
        // sign is looked for in the text as well, because "-0" parses to a zero that is not below
        // 0.
        if (error != std::errc() || !std::isfinite(number) || number < 0 || rest.front() == '-' ||
            rest.front() == '+') {
            return false;
        }
        rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        std::size_t letters = 0;
        while (letters < rest.size() && std::isalpha(static_cast<unsigned char>(rest[letters]))) ++letters;
        // A number without a unit counts as seconds, so "30" keeps this scale. "1min 30" fails
        // below because a pair came before the bare number, "30 40" because text follows it.
        double scale = 1;
        if (letters > 0) {
            const std::string_view unit = rest.substr(0, letters);
            const auto found =
                std::find_if(std::begin(kUnits), std::end(kUnits), [&](const Unit& u) { return u.name == unit; });
            if (found == std::end(kUnits)) return false;
            scale = found->seconds;
            rest.remove_prefix(letters);
        } else if (any || !rest.empty()) {
            return false;  // a bare number only alone
        }
        total += number * scale;
        any = true;
    }
    if (!any) return false;
    seconds = total;
    return true;
}

// A missing file or directory is no error: the list may be empty, and LoadConfig then returns the
// defaults. The error_code overloads keep the existence checks and the opening of the directory
// from throwing.
std::vector<std::string> ConfigFiles(const std::string& main) {
    std::vector<std::string> files;
    std::error_code error;
    if (std::filesystem::exists(main, error)) files.push_back(main);
    const std::filesystem::path dropins = main + ".d";
    std::vector<std::string> names;
    if (std::filesystem::is_directory(dropins, error)) {
        for (const auto& entry : std::filesystem::directory_iterator(dropins, error)) {
            if (entry.path().extension() == ".conf") names.push_back(entry.path().string());
        }
    }
    // A directory is listed in no fixed order, yet the order decides which drop-in wins. The
    // comparison is by bytes, so "10-a.conf" comes before "9-b.conf".
    std::sort(names.begin(), names.end());
    files.insert(files.end(), names.begin(), names.end());
    return files;
}

LoadedConfig LoadConfig(const std::string& main) {
    LoadedConfig loaded;
    for (const std::string& file : ConfigFiles(main)) ReadFile(file, loaded);
    return loaded;
}

std::string DefaultConfigText() {
    const AgentConfig defaults;
    std::string text =
        "# The configuration of morvane-agent. Every key is shown commented out at its default.\n"
        "# Override a key in a drop-in, /etc/morvane/agent.conf.d/NAME.conf, rather than here.\n"
        "# Time spans are seconds, or numbers with s, min or h. See morvane-agent.conf(5).\n";
    std::string_view section;
    for (const KeyRow& row : KeyRows()) {
        if (row.section != section) {
            section = row.section;
            text.append("\n[").append(section).append("]\n");
        }
        // Gives two lines, such as "# how often ..." and "#PollSec=2". Removing the single # from
        // the second makes it a working setting.
        text.append("# ").append(row.explanation).append("\n#").append(row.key).append("=");
        text.append(DefaultText(row, defaults)).append("\n");
    }
    return text;
}

}  // namespace morvane::agent
