// The reading commands' one mechanism: sections of readings, each reading one call of
// the library whose values are shown as labelled text lines and as JSON members.
//
// A report runs its readings in order. A reading that fails shows "?" (text) and null
// (JSON) in each of its items and is reported on standard error; when the line gives
// no answer at all the report stops there, so a silent board costs one wait, not forty.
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

// One value as the user sees it and as a script reads it.
struct Shown {
    std::string text;
    nlohmann::ordered_json json;
};

using ShowFunction = std::function<Shown(const Readout&)>;

// One shown value. Items of a section with the same label share one text line, their
// texts joined with ", ". `key` is a JSON pointer within the section ("/ports/0/output_w").
struct Item {
    std::string label;
    std::string key;
    ShowFunction show;
};

// One call of the library and the items it yields. `call` names it in error messages.
struct Reading {
    std::string call;
    std::function<int32_t(Readout&)> read;
    std::vector<Item> items;
};

struct Section {
    std::string key;    // its member in a report of several sections
    std::string title;  // its heading in text
    std::vector<Reading> readings;
    // A part that may not be fitted (the battery module): when its first reading fails,
    // the section is shown as not present instead of reading on.
    bool optional_part = false;
};

struct SectionOutcome {
    const Section* section;
    nlohmann::ordered_json json;  // an object; null when an optional part is not present
    std::vector<std::pair<std::string, std::string>> lines;  // label, text
};

struct ReportOutcome {
    std::vector<SectionOutcome> sections;
    int exit_code = 0;
};

// Runs the sections' readings. An optional part that is not present counts as a
// failure only with `absent_part_fails`.
ReportOutcome RunReport(std::span<const Section* const> sections, bool absent_part_fails);

// Text: "label: value" lines, under a heading per section when there are several.
// JSON: the section's object, or an object of sections by key when there are several.
void PrintReport(const ReportOutcome& outcome, bool json, std::ostream& out);

}  // namespace morvane::cli
