/*
 * Runs sections of readings and prints what they gave as text or JSON. RunReport fills one outcome
 * per section it reaches, building the JSON value and the text lines side by side, and PrintReport
 * later renders one of the two without reading again. The outcomes point to the caller's sections
 * instead of copying them, so those must live until the report is printed.
 */
#include "report.h"

#include "Morvane.h"
#include "board_failure.h"

#include <algorithm>
#include <ostream>

namespace morvane::cli {
namespace {

// A label keeps the place of its first item, even when items with other labels came in between.
void AddLine(SectionOutcome& outcome, const std::string& label, const std::string& text) {
    const auto line = std::find_if(outcome.lines.begin(), outcome.lines.end(),
                                   [&label](const auto& existing) { return existing.first == label; });
    if (line == outcome.lines.end()) {
        outcome.lines.emplace_back(label, text);
    } else {
        line->second += ", " + text;
    }
}

void Put(SectionOutcome& outcome, const Item& item, Shown shown) {
    // The pointer creates missing parents on the way: "/ports/0/output_w" in an empty object makes
    // "ports" an array whose first element is an object.
    outcome.json[nlohmann::ordered_json::json_pointer(item.key)] = std::move(shown.json);
    AddLine(outcome, item.label, shown.text);
}

void PrintLines(const SectionOutcome& section, std::string_view indent, std::ostream& out) {
    std::size_t width = 0;
    for (const auto& [label, text] : section.lines) width = std::max(width, label.size());
    for (const auto& [label, text] : section.lines) {
        // With a longest label of 7 characters, one of 4 gets 7 - 4 + 1 = 4 blanks after its
        // colon, so the values start in one column.
        out << indent << label << ':' << std::string(width - label.size() + 1, ' ') << text << '\n';
    }
}

}  // namespace

ReportOutcome RunReport(std::span<const Section* const> sections, bool absent_part_fails) {
    ReportOutcome report;
    const auto failed = [&report](const Reading& reading, int32_t result) {
        PrintFailure(reading.call, result);
        // The highest exit code among the failures wins, whatever order they come in.
        report.exit_code = std::max<int>(report.exit_code, ExitCodeFor(result));
    };
    for (const Section* section : sections) {
        SectionOutcome& outcome = report.sections.emplace_back(SectionOutcome{section, nlohmann::ordered_json::object(), {}});
        for (std::size_t i = 0; i < section->readings.size(); ++i) {
            const Reading& reading = section->readings[i];
            Readout readout;
            const int32_t result = reading.read(readout);
            if (result == RC_SUCCESS) {
                for (const Item& item : reading.items) Put(outcome, item, item.show(readout));
                continue;
            }
            // Only the first reading decides whether the part is there; a later one that fails
            // shows "?" like that of any other section.
            if (section->optional_part && i == 0) {
                outcome.json = nullptr;
                outcome.lines = {{section->title, "not present"}};
                if (absent_part_fails) failed(reading, result);
                break;
            }
            failed(reading, result);
            for (const Item& item : reading.items) Put(outcome, item, {"?", nullptr});
            if (LineIsSilent(result)) return report;
        }
    }
    return report;
}

void PrintReport(const ReportOutcome& outcome, bool json, std::ostream& out) {
    const bool several = outcome.sections.size() > 1;
    if (json) {
        nlohmann::ordered_json document = nlohmann::ordered_json::object();
        if (several) {
            for (const SectionOutcome& section : outcome.sections) document[section.section->key] = section.json;
        } else if (!outcome.sections.empty()) {
            document = outcome.sections.front().json;
        }
        // The replace handler puts U+FFFD for bytes that are not valid UTF-8, where the default
        // one would throw and print nothing.
        out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
        return;
    }
    for (const SectionOutcome& section : outcome.sections) {
        if (several) out << section.section->title << '\n';
        PrintLines(section, several ? "  " : "", out);
    }
}

}  // namespace morvane::cli
