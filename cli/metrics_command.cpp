/*
 * Gathers the board's readings as one page of Prometheus text and prints it or puts it in place of
 * a file. WriteMetrics takes them from the agent's state file when asked to and when that is
 * fresh, else from the board; readings from both pass through ReportExposition, so they come out
 * as the same metrics. A board that cannot be reached still gives a page, with morvane_up at 0 and
 * the reason beside it, while the exit code tells the caller. Samples collect in an Exposition,
 * which keeps those of one metric together, as the format asks.
 */
#include "metrics_command.h"

#include "Morvane.h"
#include "agent_state.h"
#include "board_connection.h"
#include "board_failure.h"
#include "board_sections.h"
#include "metric_labels.h"
#include "report.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace morvane::cli {
namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
    std::string labels;
    double value;
};

// The samples of one metric, printed together under its HELP and TYPE lines.
struct Family {
    std::string name;
    std::string help;
    std::vector<Sample> samples;
    const char* type = "gauge";
};

// Collects samples by metric name and prints the metrics in the order in which each was first
// added. The samples of one name may be added at different times and still end up in one block.
class Exposition {
public:
    void Add(const std::string& name, const std::string& help, Sample sample) {
        Find(name, help).samples.push_back(std::move(sample));
    }
    void AddCounter(const std::string& name, const std::string& help, Sample sample) {
        Family& family = Find(name, help);
        family.type = "counter";
        family.samples.push_back(std::move(sample));
    }

    // A label of an info metric: all of them go to its one sample, of value 1.
    void AddInfoLabels(const std::string& name, const std::string& help, const std::string& labels) {
        // The first call makes the sample and later ones lengthen its label text: a="1" and then
        // b="2" print as one line with {a="1",b="2"} and the value 1.
        Family& family = Find(name, help);
        if (family.samples.empty()) {
            family.samples.push_back({labels, 1});
        } else {
            family.samples.front().labels += "," + labels;
        }
    }

    std::string Text() const {
        std::ostringstream text;
        for (const Family& family : families_) {
            text << "# HELP " << family.name << ' ' << family.help << "\n# TYPE " << family.name << ' ' << family.type
                 << '\n';
            for (const Sample& sample : family.samples) {
                char value[32];
                std::snprintf(value, sizeof value, "%.15g", sample.value);
                text << family.name << (sample.labels.empty() ? "" : "{" + sample.labels + "}") << ' ' << value << '\n';
            }
        }
        return text.str();
    }

private:
    // Finds a family by name or adds it at the end. The help of the first call stays and a later
    // one is ignored. The reference holds only until the next family is added, because the vector
    // may then move its elements, so callers use it at once.
    Family& Find(const std::string& name, const std::string& help) {
        for (Family& family : families_) {
            if (family.name == name) return family;
        }
        return families_.emplace_back(Family{name, help, {}});
    }

    std::vector<Family> families_;
};

// Why the board was not reached, for morvane_down_reason.
std::string LineGoneReason(const ReportOutcome& outcome) { return outcome.line_gone ? "line_gone" : "board_silent"; }

void AddUp(Exposition& exposition, bool up) {
    exposition.Add(
        "morvane_up",
        "1 when the board answered; 0 when its port could not be opened, the line went away or the board fell silent",
        {{}, up ? 1.0 : 0.0});
}

void AddDownReason(Exposition& exposition, const std::string& reason, const std::string& error) {
    exposition.Add(
        "morvane_down_reason",
        "Why morvane_up is 0: no_connection (error: the errno of the deciding attempt), line_gone or board_silent",
        {LabelPair("reason", reason) + "," + LabelPair("error", error), 1});
}

// Turns a report into metrics. One that stopped early gives morvane_up 0 and a reason, and the
// readings it did get are still added after that.
Exposition ReportExposition(const ReportOutcome& outcome) {
    Exposition exposition;
    AddUp(exposition, !outcome.stopped);
    if (outcome.stopped) AddDownReason(exposition, LineGoneReason(outcome), "");
    exposition.Add("morvane_failed_queries", "Queries of this reading that failed or got no answer",
                   {{}, static_cast<double>(outcome.failed_readings)});
    for (const SectionOutcome& section : outcome.sections) {
        // An optional part is there when its first reading succeeds, and not there when that
        // reading was answered without it; unknown otherwise.
        if (section.section->optional_part && (section.absent || section.readings.front().succeeded())) {
            // absent is tested first, so front() is reached only for a section not marked absent,
            // which must then have at least one reading.
            exposition.Add("morvane_battery_module_present", "1 when the battery module is fitted and answers",
                           {{}, section.absent ? 0.0 : 1.0});
        }
        for (const ReadingOutcome& reading : section.readings) {
            // A failed reading leaves its metrics off the page, so it is not mistaken for a
            // measured 0.
            if (!reading.succeeded()) continue;
            for (const Metric& metric : reading.reading->metrics) {
                const std::string read = metric.read_labels ? metric.read_labels(reading.readout) : std::string();
                if (metric.info) {
                    exposition.AddInfoLabels(metric.name, metric.help, read);
                    continue;
                }
                const std::string labels = metric.labels + (!metric.labels.empty() && !read.empty() ? "," : "") + read;
                if (const auto value = metric.value(reading.readout))
                    exposition.Add(metric.name, metric.help, {labels, *value});
            }
        }
    }
    return exposition;
}

// What each of morvaned's counters counts, by its name.
struct DaemonCounterHelp {
    std::string_view name;
    const char* help;
};
// Names as morvaned gives them, without the prefix and the _total that AddDaemonCounters puts on.
// A counter missing from the table is still printed, with a general help text.
constexpr DaemonCounterHelp kDaemonCounterHelp[] = {
    {"requests",
     "Requests morvaned has settled, by outcome (answered, unanswered, unanswered_at_once, refused, asker_left)"},
    {"programs_connected", "Programs that have connected to morvaned"},
    {"programs_turned_away",
     "Connections morvaned closed at once, by reason (socket_full, user_full, too_fast, no_port)"},
    {"programs_left", "Programs gone from morvaned, by reason"},
    {"frames_to_everyone", "Frames morvaned sent to every program, by kind (key, system_alarm, battery_event, other)"},
    {"line_losses", "Times morvaned lost the board's line"},
    {"accept_pauses", "Times morvaned ran out of descriptors and stopped accepting until a program left"},
};

// When the board is reached through morvaned, its counters as morvaned_<name>_total, each
// label (key=value) as a Prometheus label. Nothing on the port itself.
void AddDaemonCounters(Exposition& exposition) {
    char text[4096];
    if (GetDaemonCounters(text, sizeof text) != RC_SUCCESS) return;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string name, label, value;
        // A line is name, label and value with tabs between: requests, outcome=answered and 12
        // become morvaned_requests_total{outcome="answered"} 12. An empty label between two tabs
        // gives a line without braces; a line that lacks a field is skipped.
        if (!std::getline(fields, name, '\t') || !std::getline(fields, label, '\t') || !std::getline(fields, value))
            continue;
        const auto equals = label.find('=');
        const std::string labels =
            equals == std::string::npos ? "" : LabelPair(label.substr(0, equals), label.substr(equals + 1));
        const char* help = "A counter of morvaned's";
        for (const DaemonCounterHelp& row : kDaemonCounterHelp) {
            if (row.name == name) help = row.help;
        }
        exposition.AddCounter("morvaned_" + name + "_total", help, {labels, std::strtod(value.c_str(), nullptr)});
    }
}

// The publisher's counters, from the status file morvane-publish keeps beside its cursor
// (MORVANE_PUBLISH_STATUS names another); nothing when it is not there.
void AddPublisherCounters(Exposition& exposition) {
    const char* named = std::getenv("MORVANE_PUBLISH_STATUS");
    std::ifstream file(named ? named : "/var/lib/morvane/publish.status");
    // Parsing without exceptions gives a discarded value for a file that is missing, empty or cut
    // short, and the test below then ends the function before a metric is added.
    const nlohmann::json status = nlohmann::json::parse(file, nullptr, false);
    if (!status.is_object()) return;
    // Guards the get calls below, which would throw on a value of another type: a field that is
    // missing or null leaves its metric out.
    auto number = [&](const char* key) { return status.contains(key) && status[key].is_number(); };
    // A publisher that was killed left its last word, maybe "connected": no process has its id
    // now (one that was stopped said so).
    const bool said_connected = status.contains("connected") && status["connected"] == true;
    // Signal 0 delivers nothing and only asks whether the process exists. Only ESRCH counts as
    // gone; EPERM means that it runs under another user. errno is read straight after the failed
    // call, before anything can change it.
    const bool gone = status.contains("pid") && status["pid"].is_number_integer() &&
                      ::kill(status["pid"].get<pid_t>(), 0) != 0 && errno == ESRCH;
    const bool connected = said_connected && !gone;
    exposition.Add("morvane_publish_connected", "1 while morvane-publish is connected to its broker",
                   {{}, connected ? 1.0 : 0.0});
    const std::string said_reason = status.contains("down_reason") && status["down_reason"].is_string()
                                        ? status["down_reason"].get<std::string>()
                                        : "";
    // A process that is gone without having said stopped is reported as not_running: connected
    // true with a dead pid gives 0 and not_running. A live, connected one has no reason, and
    // otherwise the publisher's own word is passed on.
    const std::string reason = gone && said_reason != "stopped" ? "not_running" : said_connected ? "" : said_reason;
    if (!connected && !reason.empty()) {
        exposition.Add("morvane_publish_down_reason",
                       "Why morvane-publish is not connected: unreachable, tls, bad_credentials, not_authorized, "
                       "password_file, publish_refused, timeout, lost, parked, stopped, not_running",
                       {LabelPair("reason", reason), 1});
    }
    if (number("waiting"))
        exposition.Add("morvane_publish_waiting", "Events recorded that the broker has not acknowledged yet",
                       {{}, status["waiting"].get<double>()});
    if (number("sent_total"))
        exposition.AddCounter("morvane_publish_sent_total",
                              "Events the broker acknowledged since morvane-publish started",
                              {{}, status["sent_total"].get<double>()});
    if (number("last_ack"))
        exposition.Add("morvane_publish_last_ack_timestamp_seconds", "Unix time of the broker's last acknowledgement",
                       {{}, status["last_ack"].get<double>()});
    if (status.contains("failures") && status["failures"].is_object()) {
        for (const auto& [reason, count] : status["failures"].items()) {
            if (!count.is_number()) continue;
            exposition.AddCounter("morvane_publish_connection_failures_total",
                                  "Connections to the broker that failed or ended, by reason",
                                  {LabelPair("reason", reason), count.get<double>()});
        }
    }
}

// Used both to write the metric and to find it again in the earlier file; a new name would lose
// the time held under the old one.
constexpr std::string_view kLastSuccess = "morvane_last_success_timestamp_seconds";

// The time of the last reading in which the board answered, from the file an earlier run
// wrote; none when there is none.
std::optional<double> EarlierSuccess(const std::string& path) {
    std::ifstream earlier(path);
    for (std::string line; std::getline(earlier, line);) {
        // The space after the name keeps out longer names, and the HELP and TYPE lines start with
        // a hash. The match relies on Text printing this metric without labels.
        if (line.starts_with(std::string(kLastSuccess) + " "))
            return std::strtod(line.c_str() + kLastSuccess.size() + 1, nullptr);
    }
    return std::nullopt;
}

double UnixTime() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

// Writes `text` to `path` so that a reader sees the old file or the new one, never a part:
// a new file beside it, then renamed over it.
bool WriteAtomically(const std::string& path, const std::string& text) {
    // In the same directory, since rename replaces a file in one step only within a file system.
    // The process id keeps two runs apart, and as the name does not end in .prom, node exporter
    // does not pick up the unfinished file.
    const std::string temporary = path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool written = fd >= 0;
    // write may take only part of the text, so the loop goes on from what is done. An interrupted
    // call is tried again; 0 or another error ends the loop as failed.
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // empty or partial file.
    written = written && ::fsync(fd) == 0;
    // Kept now because close may change errno.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    std::cerr << "morvane: metrics: cannot write " << path << ": " << std::strerror(written ? errno : error)
              << std::endl;
    ::unlink(temporary.c_str());
    return false;
}

struct Arguments {
    std::string output;
    bool from_state = false;
};

std::vector<const Section*> StatusSections() {
    std::vector<const Section*> sections;
    for (const std::string_view key : StatusSectionKeys()) sections.push_back(&BoardSection(key));
    return sections;
}

// The readings as morvane-agent's fresh state file holds them: the line is not touched.
Exposition StateExposition(const AgentState& state, bool& up) {
    // A fresh file whose board is not an object holds no readings; it is reported as line_gone and
    // does not lead to a try at the board itself.
    const nlohmann::ordered_json& board = Member(state.document, "board");
    up = board.is_object();
    if (!up) {
        Exposition exposition;
        AddUp(exposition, false);
        AddDownReason(exposition, "line_gone", "");
        return exposition;
    }
    return ReportExposition(ReportFromJson(StatusSections(), board));
}

// The readings of the board itself, and morvaned's counters when it is reached through it.
Exposition BoardExposition(const std::optional<std::string>& port, bool& up, int& exit_code) {
    Exposition exposition;
    try {
        // Not used by name, but it must stay in scope through RunReport and AddDaemonCounters,
        // which both need the connection.
        const BoardConnection connection(port);
        const ReportOutcome outcome = RunReport(StatusSections(), false);
        exposition = ReportExposition(outcome);
        AddDaemonCounters(exposition);
        exit_code = outcome.exit_code;
        up = !outcome.stopped;
    } catch (const ConnectionFailure& failure) {
        failure.Print();
        AddUp(exposition, false);
        // Gives the name of the error, such as ENOENT, which unlike its message does not depend on
        // the language. It is null for an unknown number, and then the number itself is the label.
        const char* error = strerrorname_np(failure.error());
        AddDownReason(exposition, "no_connection", error ? error : std::to_string(failure.error()));
        exit_code = kExitNoConnection;
    }
    return exposition;
}

int WriteMetrics(const Arguments& args, const std::optional<std::string>& port) {
    const Clock::time_point started = Clock::now();
    Exposition exposition;
    int exit_code = kExitSuccess;
    bool up = false;
    std::optional<double> read_at;  // when the readings were taken, when not now
    const AgentState state = args.from_state ? ReadAgentState() : AgentState{};
    if (args.from_state && !state.fresh) {
        std::cerr << "morvane: metrics: " << state.path
                  << " is missing or stale (is morvane-agent running?): reading the board" << std::endl;
    }
    if (state.fresh) {
        exposition = StateExposition(state, up);
        if (!up) exit_code = kExitNoConnection;
        // The time in the agent's document, not now: reading the same file again must not make the
        // last answer look newer.
        read_at = Member(state.document, "time").get<double>();
    } else {
        exposition = BoardExposition(port, up, exit_code);
    }
    // The time of the last answer: now, or carried over from the file this run replaces, so
    // that a board that stays away shows how long it has been away.
    const std::optional<double> last_success = up                    ? read_at.value_or(UnixTime())
                                               : args.output.empty() ? std::nullopt
                                                                     : EarlierSuccess(args.output);
    // An answer at 1800000000 followed by failed runs is copied from file to file unchanged, so
    // its age keeps growing. The metric is left out when the board is away and no earlier time is
    // found, or the page goes to standard output. The old file must be read before WriteAtomically
    // replaces it.
    if (last_success) {
        exposition.Add(std::string(kLastSuccess), "Unix time of the last reading in which the board answered",
                       {{}, *last_success});
    }
    AddPublisherCounters(exposition);
    exposition.Add("morvane_collect_duration_seconds", "How long this reading of the board took",
                   {{}, std::chrono::duration<double>(Clock::now() - started).count()});
    const std::string text = exposition.Text();
    if (args.output.empty()) {
        std::cout << text << std::flush;
    } else if (!WriteAtomically(args.output, text)) {
        // A page that could not be written outranks the result of the reading, which this exit
        // code then hides.
        return kExitCannotWrite;
    }
    return exit_code;
}

}  // namespace

// The port is taken by reference because its option is parsed after this call, so it must outlive
// the command. args is shared with the lambda so that the fields bound to the options outlive this
// function.
void AddMetricsCommand(CommandTree& tree, const std::optional<std::string>& port) {
    auto args = std::make_shared<Arguments>();
    CLI::App& app = tree.Add(
        "metrics",
        "Print every reading in the Prometheus text format (morvane_up is 0 when the board cannot be reached)",
        [args, &port] { return WriteMetrics(*args, port); }, {}, false);
    tree.SetTakesFile(app.add_option("--output", args->output,
                                     "Write them to FILE instead, atomically (for node exporter's textfile directory, "
                                     "a name ending in .prom); exit status 5 when it cannot be written"));
    app.add_flag("--from-state", args->from_state,
                 "Take the readings from morvane-agent's state file ($MORVANE_STATE_FILE, else "
                 "/run/morvane/state.json) without touching the line while it is fresh; else read the board");
}

}  // namespace morvane::cli
