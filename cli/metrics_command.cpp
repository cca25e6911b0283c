#include "metrics_command.h"

#include "board_connection.h"
#include "board_failure.h"
#include "board_sections.h"
#include "report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace morvane::cli {
namespace {

struct Sample {
    std::string labels;
    double value;
};

// The samples of one metric, printed together under its HELP and TYPE lines.
struct Family {
    std::string name;
    std::string help;
    std::vector<Sample> samples;
};

class Exposition {
public:
    void Add(const std::string& name, const std::string& help, Sample sample) {
        for (Family& family : families_) {
            if (family.name == name) {
                family.samples.push_back(std::move(sample));
                return;
            }
        }
        families_.push_back({name, help, {std::move(sample)}});
    }

    std::string Text() const {
        std::ostringstream text;
        for (const Family& family : families_) {
            text << "# HELP " << family.name << ' ' << family.help << "\n# TYPE " << family.name << " gauge\n";
            for (const Sample& sample : family.samples) {
                char value[32];
                std::snprintf(value, sizeof value, "%.15g", sample.value);
                text << family.name << (sample.labels.empty() ? "" : "{" + sample.labels + "}") << ' ' << value << '\n';
            }
        }
        return text.str();
    }

private:
    std::vector<Family> families_;
};

void AddUp(Exposition& exposition, bool up) {
    exposition.Add("morvane_up", "1 when the board answered; 0 when its port could not be opened, the line went away or the board fell silent",
                   {{}, up ? 1.0 : 0.0});
}

Exposition ReportExposition(const ReportOutcome& outcome) {
    Exposition exposition;
    AddUp(exposition, !outcome.stopped);
    exposition.Add("morvane_failed_queries", "Queries of this reading that failed or got no answer",
                   {{}, static_cast<double>(outcome.failed_readings)});
    for (const SectionOutcome& section : outcome.sections) {
        // An optional part is there when its first reading succeeds, and not there when that
        // reading was answered without it; unknown otherwise.
        if (section.section->optional_part && (section.absent || section.readings.front().succeeded())) {
            exposition.Add("morvane_battery_module_present", "1 when the battery module is fitted and answers",
                           {{}, section.absent ? 0.0 : 1.0});
        }
        for (const ReadingOutcome& reading : section.readings) {
            if (!reading.succeeded()) continue;
            for (const Metric& metric : reading.reading->metrics) {
                if (const auto value = metric.value(reading.readout)) exposition.Add(metric.name, metric.help, {metric.labels, *value});
            }
        }
    }
    return exposition;
}

// Writes `text` to `path` so that a reader sees the old file or the new one, never a part:
// a new file beside it, then renamed over it.
bool WriteAtomically(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool written = fd >= 0;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    written = written && ::fsync(fd) == 0;
    const int error = errno;
    if (fd >= 0) ::close(fd);
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    std::cerr << "morvane: metrics: cannot write " << path << ": " << std::strerror(written ? errno : error) << std::endl;
    ::unlink(temporary.c_str());
    return false;
}

struct Arguments {
    std::string output;
};

int WriteMetrics(const Arguments& args, const std::optional<std::string>& port) {
    Exposition exposition;
    int exit_code = kExitSuccess;
    try {
        const BoardConnection connection(port);
        std::vector<const Section*> sections;
        for (const std::string_view key : StatusSectionKeys()) sections.push_back(&BoardSection(key));
        const ReportOutcome outcome = RunReport(sections, false);
        exposition = ReportExposition(outcome);
        exit_code = outcome.exit_code;
    } catch (const ConnectionFailure& failure) {
        failure.Print();
        AddUp(exposition, false);
        exit_code = kExitNoConnection;
    }
    const std::string text = exposition.Text();
    if (args.output.empty()) {
        std::cout << text << std::flush;
    } else if (!WriteAtomically(args.output, text)) {
        return kExitBoardFailed;
    }
    return exit_code;
}

}  // namespace

void AddMetricsCommand(CommandTree& tree, const std::optional<std::string>& port) {
    auto args = std::make_shared<Arguments>();
    CLI::App& app = tree.Add(
        "metrics",
        "Print every reading in the Prometheus text format (morvane_up is 0 when the board cannot be reached)",
        [args, &port] { return WriteMetrics(*args, port); }, {}, false);
    tree.SetTakesFile(app.add_option("--output", args->output,
                                     "Write them to FILE instead, atomically (for node exporter's textfile directory, "
                                     "a name ending in .prom)"));
}

}  // namespace morvane::cli
