/*
 * Answers two commands from a recorded database, one for readings and one for events, without
 * opening the board. Each command has its own Arguments: the option parser fills in the texts, the
 * check turns them into a period in epoch seconds, and only then may the run function use that
 * period. The run functions fetch what they need from a history::Reader before they print, so a
 * HistoryError leaves standard output empty and ends in its own exit code. Values are formatted by
 * the kind of their series.
 */
#include "history_command.h"

#include "argument_parsing.h"
#include "board_failure.h"
#include "board_vocabulary/battery_module.h"
#include "reading_commands.h"
#include "time_texts.h"

#include "history/history_error.h"
#include "history/reader.h"
#include "history/series.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <set>

namespace morvane::cli {
namespace {

using history::kSeries;
using history::Series;
using history::SeriesKind;

constexpr const char* kDefaultDatabase = "/var/lib/morvane/history.db";
constexpr double kDefaultSpanSec = 86400;

// The options of one command as typed, where an empty text means not given. from and to are
// seconds since the epoch and hold 0 until CheckPeriod has run.
struct Arguments {
    std::string database = kDefaultDatabase;
    std::string since;
    std::string from_text;
    std::string to_text;
    std::vector<std::string> series;
    // From the checks:
    double from = 0;
    double to = 0;
};

// The period asked for: --since back from now, or --from and --to (now when left out, and
// a day before --to for --from).
void CheckPeriod(Arguments& args) {
    if (!args.since.empty() && (!args.from_text.empty() || !args.to_text.empty()))
        throw CLI::ValidationError("--since", "give --since or --from and --to, not both");
    // The clock is read once, so that both ends rest on the same moment: --since 1h gives a period
    // of exactly 3600 seconds.
    const double now = EpochSeconds(std::chrono::system_clock::now());
    args.to = args.to_text.empty() ? now : CheckedMoment(args.to_text, "--to");
    if (!args.since.empty()) {
        args.from = now - CheckedSpan(args.since, "--since");
    } else {
        // The default start hangs on the end, not on now: an end at 1000000 gives a start at
        // 913600.
        args.from = args.from_text.empty() ? args.to - kDefaultSpanSec : CheckedMoment(args.from_text, "--from");
    }
    // Equal ends pass. A --from later than now is refused here too when --to is left out, since
    // the end is then now.
    if (args.from > args.to) throw CLI::ValidationError("--from", "must come before --to");
}

std::vector<std::string> SeriesNames() {
    std::vector<std::string> names;
    for (const Series& series : kSeries) names.emplace_back(series.name);
    return names;
}

// Called for what ChooseWord does with a name outside the table; its result is dropped, and the 0
// beside each word only fills the field. With no SERIES the second loop does nothing.
void CheckSeries(const Arguments& args) {
    std::vector<Word> words;
    for (const Series& series : kSeries) words.push_back({std::string(series.name), 0});
    for (const std::string& name : args.series) ChooseWord(words, name, "SERIES");
}

// The battery module's state of that code; none when the code has no meaning.
std::optional<std::string> StateMeaning(double code) {
    const auto index = static_cast<std::size_t>(code);
    // The cast back to double turns away fractions: 2.5 becomes index 2, and 2.0 is not 2.5, so
    // there is no name. The size test keeps the lookup inside the table.
    if (code >= 0 && index < vocabulary::kBatteryStates.size() && static_cast<double>(index) == code)
        return std::string(vocabulary::kBatteryStates[index]);
    return std::nullopt;
}

// A value as the status shows it: "12.4 V", "6 W", "on", "Charge Now"; "unknown" when the
// board did not give it.
std::string ValueText(const Series& series, std::optional<double> value) {
    if (!value) return "unknown";
    switch (series.kind) {
    case SeriesKind::kSwitch:
        return *value != 0 ? "on" : "off";
    case SeriesKind::kBatteryState:
        return StateMeaning(*value).value_or("undefined (" + std::to_string(std::llround(*value)) + ")");
    case SeriesKind::kMeasure:
        break;
    }
    std::array<char, 64> text{};
    // Only millivolts change unit on the way out: 12400 with one decimal becomes 12.4 V. Other
    // units keep their number, and %.15g prints 6 as 6 and not as 6.000000.
    if (series.unit == "mV") {
        std::snprintf(text.data(), text.size(), "%.*f V", series.volts_decimals, *value / 1000);
    } else {
        std::snprintf(text.data(), text.size(), "%.15g %s", *value, std::string(series.unit).c_str());
    }
    return text.data();
}

// In JSON: a number in the unit, a switch as true or false, a state as its name with its
// code beside; null when not given.
void AddJsonValue(nlohmann::ordered_json& sample, const Series& series, std::optional<double> value) {
    if (!value) {
        sample["value"] = nullptr;
        if (series.kind == SeriesKind::kBatteryState) sample["value_code"] = nullptr;
        return;
    }
    switch (series.kind) {
    case SeriesKind::kSwitch:
        sample["value"] = *value != 0;
        return;
    case SeriesKind::kBatteryState:
        if (const auto meaning = StateMeaning(*value)) {
            sample["value"] = *meaning;
        } else {
            // Null here with a number in value_code means a code without a name; null in both
            // means no value at all.
            sample["value"] = nullptr;
        }
        sample["value_code"] = std::llround(*value);
        return;
    case SeriesKind::kMeasure:
        // Whole numbers as the status prints them: 12400, not 12400.0.
        if (std::fabs(*value) < 1e15 && std::floor(*value) == *value) {
            // Below 1e15 the cast fits int64_t and a double holds whole numbers exactly.
            // Millivolts stay millivolts here, unlike in ValueText.
            sample["value"] = static_cast<int64_t>(*value);
        } else {
            sample["value"] = *value;
        }
        return;
    }
}

std::string TextTime(double time) { return LocalTime(TimeAt(time), "%Y-%m-%d %H:%M:%S"); }
std::string JsonTime(double time) { return IsoTime(TimeAt(time), true); }

// Holds the bounds as resolved, not as typed, so a default period shows its real start and end.
// Each inner pair starts with a string, which makes nlohmann/json build an object, and
// ordered_json keeps the keys in this order.
nlohmann::ordered_json PeriodJson(const Arguments& args) {
    return {{"database", args.database}, {"from", JsonTime(args.from)}, {"to", JsonTime(args.to)}};
}

// "morvane: history: <what is wrong with the file>", and the exit code.
int HistoryFailed(const history::HistoryError& error) {
    std::cerr << "morvane: history: " << error.what() << std::endl;
    return kExitNoHistory;
}

// The document a piece at a time, each piece written by nlohmann/json: a week of a
// driving vehicle's samples as one JSON value would take hundreds of megabytes.
void PrintSamplesJson(const Arguments& args, const std::vector<history::SeriesSamples>& found) {
    std::ostream& out = std::cout;
    out << "{\n";
    const nlohmann::ordered_json period = PeriodJson(args);
    for (const auto& [key, value] : period.items())
        out << "  " << nlohmann::ordered_json(key).dump() << ": " << value.dump() << ",\n";
    out << "  \"series\": [";
    // The separator starts as a bare line break and gains its comma after the first element, so no
    // comma is left at the end. It also records whether a series was written, which the closing
    // line reads.
    const char* between_series = "\n";
    for (const history::SeriesSamples& series : found) {
        const Series* known = history::FindSeries(series.series);
        // A name that FindSeries does not know has no label, unit or kind to print with, so its
        // samples are left out here and in the text output.
        if (!known) continue;
        const nlohmann::ordered_json unit = known->unit.empty() ? nlohmann::ordered_json() : known->unit;
        out << between_series << "    {\"series\": " << nlohmann::ordered_json(known->name).dump()
            << ", \"label\": " << nlohmann::ordered_json(known->label).dump() << ", \"unit\": " << unit.dump()
            << ", \"samples\": [";
        const char* between_samples = "\n";
        for (const history::Sample& sample : series.samples) {
            nlohmann::ordered_json item = {{"time", JsonTime(sample.time)}};
            AddJsonValue(item, *known, sample.value);
            out << between_samples << "      " << item.dump();
            between_samples = ",\n";
        }
        out << "\n    ]}";
        between_series = ",\n";
    }
    // Still a line break means that no series was printed, and the array closes right where it
    // opened, as []; otherwise the bracket goes on a line of its own.
    out << (*between_series == '\n' ? "]\n}" : "\n  ]\n}") << std::endl;
}

int PrintSamples(const Arguments& args, bool json) {
    std::vector<history::SeriesSamples> found;
    try {
        const history::Reader reader(args.database);
        found = reader.Samples(args.from, args.to, std::set<std::string>(args.series.begin(), args.series.end()));
    } catch (const history::HistoryError& error) {
        return HistoryFailed(error);
    }
    if (json) {
        PrintSamplesJson(args, found);
        return kExitSuccess;
    }
    bool any = false;
    for (const history::SeriesSamples& series : found) {
        const Series* known = history::FindSeries(series.series);
        if (!known) continue;
        // Set for the series itself, not for its samples: one that comes back with no samples
        // prints its label alone, and the closing message stays away.
        any = true;
        std::cout << known->label << '\n';
        for (const history::Sample& sample : series.samples)
            std::cout << "  " << TextTime(sample.time) << "  " << ValueText(*known, sample.value) << '\n';
    }
    if (!any) std::cout << "No readings from " << TextTime(args.from) << " to " << TextTime(args.to) << '\n';
    std::cout << std::flush;
    return kExitSuccess;
}

int PrintEvents(const Arguments& args, bool json) {
    std::vector<history::Event> events;
    try {
        events = history::Reader(args.database).Events(args.from, args.to);
    } catch (const history::HistoryError& error) {
        return HistoryFailed(error);
    }
    if (json) {
        nlohmann::ordered_json document = PeriodJson(args);
        document["events"] = nlohmann::ordered_json::array();
        for (const history::Event& event : events) {
            // With exceptions turned off, text that is not JSON gives a discarded value. That is
            // no object, and neither is an array or a number, so all of them come out as {} below.
            nlohmann::ordered_json data = nlohmann::ordered_json::parse(event.data, nullptr, false);
            document["events"].push_back({{"event_id", event.event_id()},
                                          {"id", event.id},
                                          {"time", JsonTime(event.time)},
                                          {"boot_id", event.boot_id},
                                          {"seq", event.seq},
                                          {"kind", event.kind},
                                          {"name", event.name},
                                          {"text", event.text},
                                          {"data", data.is_object() ? data : nlohmann::ordered_json::object()}});
        }
        std::cout << document.dump(2) << std::endl;
        return kExitSuccess;
    }
    for (const history::Event& event : events) std::cout << TextTime(event.time) << ' ' << event.text << '\n';
    if (events.empty()) std::cout << "No events from " << TextTime(args.from) << " to " << TextTime(args.to) << '\n';
    std::cout << std::flush;
    return kExitSuccess;
}

// The options both commands take.
void AddPeriodOptions(CommandTree& tree, CLI::App& app, Arguments& args) {
    tree.SetWords(app.add_option("--since", args.since, "The span back from now: 90s, 30min, 24h (the default) or 7d"),
                  {{"", {"30min", "1h", "24h", "7d"}}});
    app.add_option("--from", args.from_text,
                   "The period's start: 2027-01-04, \"2027-01-04 09:30\", 2027-01-04T09:30:00+01:00 or @EPOCH "
                   "(default: a day before --to)");
    app.add_option("--to", args.to_text, "The period's end, as --from (default: now)");
    tree.SetTakesFile(app.add_option("--database", args.database,
                                     "The history to read (default: " + std::string(kDefaultDatabase) + ")"));
    AddJsonFlag(tree, app);
}

}  // namespace

void AddHistoryCommands(CommandTree& tree) {
    // The options are bound to fields of this object and are parsed after this function has
    // returned, so the lambdas share its ownership. The JSON flag is taken by reference because
    // its value is not known until the line is parsed.
    auto samples = std::make_shared<Arguments>();
    CLI::App& app = tree.Add(
        "history",
        "Print the readings morvane-agent recorded (input voltage and frequency, ignition, PoE power and "
        "temperatures, the battery module's state, voltage, current, capacity and temperature), each series when "
        "it changed; SERIES limits them. Reads the database only, never the board",
        [samples, &json = tree.json()] { return PrintSamples(*samples, json); },
        [samples] {
            CheckPeriod(*samples);
            CheckSeries(*samples);
        },
        false);
    AddPeriodOptions(tree, app, *samples);
    tree.SetWords(app.add_option(
                      "SERIES", samples->series,
                      "Only these series: " +
                          [] {
                              std::string names;
                              for (const std::string& name : SeriesNames()) names += (names.empty() ? "" : ", ") + name;
                              return names;
                          }()),
                  {{"", SeriesNames()}});

    // A second object, so that the options of the two commands do not mix. Events take no SERIES,
    // so their check covers the period alone.
    auto events = std::make_shared<Arguments>();
    CLI::App& events_app = tree.Add(
        "history events",
        "Print the board's events and the agent's decisions morvane-agent recorded, one line each with its time",
        [events, &json = tree.json()] { return PrintEvents(*events, json); }, [events] { CheckPeriod(*events); },
        false);
    AddPeriodOptions(tree, events_app, *events);
}

}  // namespace morvane::cli
