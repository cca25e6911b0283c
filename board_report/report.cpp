#include "report.h"

#include "Morvane.h"
#include "board_failure.h"

#include <algorithm>
#include <iostream>
#include <ostream>

namespace morvane::cli {
namespace {

// Readings in a row without any answer after which the board counts as silent: each
// costs a full wait, and a board that answers none of three will not answer the rest.
constexpr int kSilentReadingsToStop = 3;

// The order in which the report runs its readings and stops.
class ReportRun {
public:
    ReportRun(bool absent_part_fails, bool print_failures)
        : absent_part_fails_(absent_part_fails), print_failures_(print_failures) {}

    void Run(std::span<const Section* const> sections) {
        for (const Section* section : sections) {
            SectionOutcome& outcome = outcome_.sections.emplace_back(SectionOutcome{section, false, {}});
            for (std::size_t i = 0; i < section->readings.size(); ++i) {
                ReadingOutcome& reading = outcome.readings.emplace_back(ReadingOutcome{&section->readings[i], {}, {}});
                if (stopped_) continue;
                reading.result = reading.reading->read(reading.readout);
                if (reading.succeeded()) {
                    silent_in_a_row_ = 0;
                    last_timed_out_ = false;
                    continue;
                }
                if (section->optional_part && i == 0 && !LineIsGone(*reading.result) && *reading.result != RC_TIMEOUT) {
                    // It answered that there is no module: not a failure of the board.
                    outcome.absent = true;
                    if (absent_part_fails_) Failed(*reading.reading, *reading.result);
                    silent_in_a_row_ = 0;
                    break;
                }
                Failed(*reading.reading, *reading.result);
            }
        }
        // A time-out at the end has no later reading to tell whether the line went away.
        if (!stopped_ && last_timed_out_ && LineWentAway()) LineGone();
    }

    ReportOutcome Take() {
        outcome_.stopped = stopped_;
        return std::move(outcome_);
    }

private:
    void Failed(const Reading& reading, int32_t result) {
        if (print_failures_) PrintFailure(reading.call, result);
        ++outcome_.failed_readings;
        outcome_.exit_code = std::max<int>(outcome_.exit_code, kExitBoardFailed);
        last_timed_out_ = result == RC_TIMEOUT;
        if (LineIsGone(result)) {
            LineGone();
        } else if (result == RC_TIMEOUT && ++silent_in_a_row_ == kSilentReadingsToStop) {
            if (print_failures_) {
                std::cerr << "morvane: the board gave no answer to " << kSilentReadingsToStop
                          << " queries in a row; the rest is not read" << std::endl;
            }
            stopped_ = true;
        } else if (result != RC_TIMEOUT) {
            silent_in_a_row_ = 0;
        }
    }

    void LineGone() {
        if (print_failures_) PrintLineGone();
        outcome_.line_gone = true;
        outcome_.exit_code = kExitNoConnection;
        stopped_ = true;
    }

    bool absent_part_fails_;
    bool print_failures_;
    ReportOutcome outcome_;
    int silent_in_a_row_ = 0;
    bool last_timed_out_ = false;
    bool stopped_ = false;
};

void AddLine(std::vector<std::pair<std::string, std::string>>& lines, const std::string& label,
             const std::string& text) {
    const auto line =
        std::find_if(lines.begin(), lines.end(), [&label](const auto& existing) { return existing.first == label; });
    if (line == lines.end()) {
        lines.emplace_back(label, text);
    } else {
        line->second += ", " + text;
    }
}

// The text lines of a section: each item's text, or "?" where its reading failed.
std::vector<std::pair<std::string, std::string>> SectionLines(const SectionOutcome& section) {
    if (section.absent) return {{section.section->title, "not present"}};
    std::vector<std::pair<std::string, std::string>> lines;
    for (const ReadingOutcome& reading : section.readings) {
        for (const Item& item : reading.reading->items) {
            AddLine(lines, item.label, reading.succeeded() ? item.presentation.show(reading.readout).text : "?");
        }
    }
    return lines;
}

void PrintLines(const std::vector<std::pair<std::string, std::string>>& lines, std::string_view indent,
                std::ostream& out) {
    std::size_t width = 0;
    for (const auto& [label, text] : lines) width = std::max(width, label.size());
    for (const auto& [label, text] : lines) {
        out << indent << label << ':' << std::string(width - label.size() + 1, ' ') << text << '\n';
    }
}

// The section's object: every item's members, null where its reading failed or was left
// out; null for an optional part that is not present.
nlohmann::ordered_json SectionJson(const SectionOutcome& section) {
    if (section.absent) return nullptr;
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const ReadingOutcome& reading : section.readings) {
        for (const Item& item : reading.reading->items) {
            const std::vector<std::string>& suffixes = item.presentation.suffixes;
            std::vector<nlohmann::ordered_json> values(suffixes.size(), nullptr);
            if (reading.succeeded()) values = item.presentation.show(reading.readout).json;
            for (std::size_t i = 0; i < suffixes.size(); ++i) {
                json[nlohmann::ordered_json::json_pointer(item.key + suffixes[i])] = std::move(values.at(i));
            }
        }
    }
    return json;
}

}  // namespace

ReportOutcome RunReport(std::span<const Section* const> sections, bool absent_part_fails, bool print_failures) {
    ReportRun run(absent_part_fails, print_failures);
    run.Run(sections);
    return run.Take();
}

nlohmann::ordered_json ReportJson(const ReportOutcome& outcome) {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    if (outcome.sections.size() > 1) {
        for (const SectionOutcome& section : outcome.sections) document[section.section->key] = SectionJson(section);
    } else if (!outcome.sections.empty()) {
        document = SectionJson(outcome.sections.front());
    }
    return document;
}

ReportOutcome ReportFromJson(std::span<const Section* const> sections, const nlohmann::ordered_json& document) {
    ReportOutcome outcome;
    for (const Section* section : sections) {
        SectionOutcome& shown = outcome.sections.emplace_back(SectionOutcome{section, false, {}});
        const auto found = document.is_object() ? document.find(section->key) : document.end();
        const bool present = document.is_object() && found != document.end() && found->is_object();
        if (!present && section->optional_part) {
            shown.absent = true;
            continue;
        }
        for (const Reading& reading : section->readings) {
            ReadingOutcome& read = shown.readings.emplace_back(ReadingOutcome{&reading, RC_SUCCESS, {}});
            bool whole = present;
            for (const Item& item : reading.items) {
                std::vector<nlohmann::ordered_json> members;
                for (const std::string& suffix : item.presentation.suffixes) {
                    const nlohmann::ordered_json::json_pointer pointer(item.key + suffix);
                    members.push_back(present && found->contains(pointer) ? found->at(pointer) : nullptr);
                }
                whole = whole && item.presentation.read_back && item.presentation.read_back(members, read.readout);
            }
            if (!whole) {
                read.result = RC_FAILED;
                ++outcome.failed_readings;
            }
        }
    }
    return outcome;
}

void PrintReport(const ReportOutcome& outcome, bool json, std::ostream& out) {
    const bool several = outcome.sections.size() > 1;
    if (json) {
        out << ReportJson(outcome).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
        return;
    }
    for (const SectionOutcome& section : outcome.sections) {
        if (several) out << section.section->title << '\n';
        PrintLines(SectionLines(section), several ? "  " : "", out);
    }
}

}  // namespace morvane::cli
