// The reading commands' one mechanism: sections of readings, each reading one call of
// the library whose values are shown as labelled text lines, as JSON members and as
// Prometheus samples.
//
// A report runs its readings in order. A reading that fails shows "?" (text) and null
// (JSON) in each of its items, is reported on standard error, and the report goes on.
// It stops early only when the line to the board is gone, or when three readings in a
// row got no answer at all; the readings it leaves out show "?" and null too, so that
// the JSON always has the same members.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace morvane::cli {

// What one call returns: its integer outputs (up to one per G-sensor register), or a text.
struct Readout {
    std::array<int32_t, 128> values{};
    std::optional<std::string> text;
};

// One value as the user sees it and as a script reads it: the text, and one JSON value
// for each member the presentation names.
struct Shown {
    std::string text;
    std::vector<nlohmann::ordered_json> json;
};

// What a presentation reads back from the JSON members it filled: sets the values it
// showed in the readout; false when the members do not hold them (null, another type).
using ReadBack = std::function<bool(std::span<const nlohmann::ordered_json> members, Readout&)>;

// How a value is shown: the JSON members it fills, each named by a suffix of its item's
// key ("" the key itself, "_code" the code beside a meaning, "_s" seconds), the function
// that shows it, and the one that reads the value back from the JSON (so that what the
// JSON holds gives the same samples as the board's answer).
struct Presentation {
    std::vector<std::string> suffixes;
    std::function<Shown(const Readout&)> show;
    ReadBack read_back;
};

// One shown value. Items of a section with the same label share one text line, their
// texts joined with ", ". `key` is a JSON pointer within the section ("/ports/0/output_w").
struct Item {
    std::string label;
    std::string key;
    Presentation presentation;
};

// One Prometheus sample of a reading: a metric, its labels ("port=\"3\"" or empty) and
// its value from the readout (none: no sample). Labels may also come from the readout
// (a named state: state="Charge Now"). The samples of an info metric (value 1, the facts
// in its labels) join into one: each reading gives its labels to morvane_board_info.
struct Metric {
    std::string name;
    std::string help;
    std::string labels;
    std::function<std::optional<double>(const Readout&)> value;
    std::function<std::string(const Readout&)> read_labels = {};
    bool info = false;
};

// One call of the library, the items and the samples it yields. `call` names it in error
// messages.
struct Reading {
    std::string call;
    std::function<int32_t(Readout&)> read;
    std::vector<Item> items;
    std::vector<Metric> metrics = {};
};

struct Section {
    std::string key;    // its member in a report of several sections
    std::string title;  // its heading in text
    std::vector<Reading> readings;
    // A part that may not be fitted (the battery module): when its first reading fails
    // with an answer, the section is shown as not present instead of reading on.
    bool optional_part = false;
};

// What became of one reading: its result (none when the report stopped before it).
struct ReadingOutcome {
    const Reading* reading;
    std::optional<int32_t> result;
    Readout readout;
    bool succeeded() const { return result == 1; }
};

struct SectionOutcome {
    const Section* section;
    bool absent = false;  // an optional part that is not present
    std::vector<ReadingOutcome> readings;
};

struct ReportOutcome {
    std::vector<SectionOutcome> sections;
    int exit_code = 0;
    bool line_gone = false;  // the line went away: nothing more could be read
    bool stopped = false;    // the report stopped early: the line went away or the board fell silent
    int failed_readings = 0;
};

// Runs the sections' readings, printing each failure on standard error unless
// `print_failures` is false (a program that reads the board again and again says once
// that it is gone). An optional part that is not present counts as a failure only with
// `absent_part_fails`.
ReportOutcome RunReport(std::span<const Section* const> sections, bool absent_part_fails, bool print_failures = true);

// The JSON of PrintReport: the section's object, or an object of sections by key when
// there are several.
nlohmann::ordered_json ReportJson(const ReportOutcome& outcome);

// The outcome the JSON of several sections (ReportJson's, as the agent's state file keeps
// the status) stands for: each reading succeeded when all its items read back; a
// section that is null is an optional part not present, or else failed.
ReportOutcome ReportFromJson(std::span<const Section* const> sections, const nlohmann::ordered_json& document);

// Text: "label: value" lines, under a heading per section when there are several.
// JSON: the section's object, or an object of sections by key when there are several.
void PrintReport(const ReportOutcome& outcome, bool json, std::ostream& out);

}  // namespace morvane::cli
