// The series the history keeps: each a reading of the board's status, named once here
// for the writer (where in `morvane --json status` it is), the readers (its unit) and the
// command-line tool (its label and how it reads).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::history {

// What a series' numbers are.
enum class SeriesKind {
    kMeasure,       // a number in `unit`
    kSwitch,        // 1 on, 0 off
    kBatteryState,  // the battery module's state code
};

struct Series {
    std::string_view name;     // in the database and on the command line: "input_mv"
    std::string_view pointer;  // where the status object has it: "/system/input_voltage_mv"
    std::string_view label;    // "Input voltage"
    SeriesKind kind = SeriesKind::kMeasure;
    std::string_view unit = {};  // of the stored number: "mV", "W", "°C"
    int volts_decimals = 0;      // millivolts are read as volts with this many decimals
};

inline constexpr std::array<Series, 19> kSeries{{
    {"input_mv", "/system/input_voltage_mv", "Input voltage", SeriesKind::kMeasure, "mV", 1},
    {"input_hz", "/system/input_frequency_hz", "Input frequency", SeriesKind::kMeasure, "Hz"},
    {"ignition", "/system/ignition", "Ignition", SeriesKind::kSwitch},
    {"poe.total_w", "/poe/total_output_w", "PoE total output", SeriesKind::kMeasure, "W"},
    {"poe.port1_w", "/poe/ports/0/output_w", "PoE port 1 output", SeriesKind::kMeasure, "W"},
    {"poe.port2_w", "/poe/ports/1/output_w", "PoE port 2 output", SeriesKind::kMeasure, "W"},
    {"poe.port3_w", "/poe/ports/2/output_w", "PoE port 3 output", SeriesKind::kMeasure, "W"},
    {"poe.port4_w", "/poe/ports/3/output_w", "PoE port 4 output", SeriesKind::kMeasure, "W"},
    {"poe.port5_w", "/poe/ports/4/output_w", "PoE port 5 output", SeriesKind::kMeasure, "W"},
    {"poe.port6_w", "/poe/ports/5/output_w", "PoE port 6 output", SeriesKind::kMeasure, "W"},
    {"poe.port7_w", "/poe/ports/6/output_w", "PoE port 7 output", SeriesKind::kMeasure, "W"},
    {"poe.port8_w", "/poe/ports/7/output_w", "PoE port 8 output", SeriesKind::kMeasure, "W"},
    {"poe.temperature1_c", "/poe/temperature1_c", "PoE temperature 1", SeriesKind::kMeasure, "°C"},
    {"poe.temperature2_c", "/poe/temperature2_c", "PoE temperature 2", SeriesKind::kMeasure, "°C"},
    {"battery.state", "/battery/state_code", "Battery state", SeriesKind::kBatteryState},
    {"battery.voltage_mv", "/battery/battery_voltage_mv", "Battery voltage", SeriesKind::kMeasure, "mV", 2},
    {"battery.current_ma", "/battery/battery_current_ma", "Battery current", SeriesKind::kMeasure, "mA"},
    {"battery.capacity_percent", "/battery/capacity_percent", "Battery capacity", SeriesKind::kMeasure, "%"},
    {"battery.temperature_c", "/battery/temperature_c", "Battery temperature", SeriesKind::kMeasure, "°C"},
}};

// The series of that name; none when the history keeps no such series.
const Series* FindSeries(std::string_view name);

// One series' value as one poll read it: none when the board did not give it.
struct Reading {
    std::string_view series;
    std::optional<double> value;
};

// Every series' value in a status object as `morvane --json status` prints it (any of
// nlohmann's JSON types); a member that is missing, null or not a number gives none, so
// that null (the board out of reach) gives none for all.
template <class Json>
std::vector<Reading> ReadingsOf(const Json& status) {
    std::vector<Reading> readings;
    readings.reserve(kSeries.size());
    for (const Series& series : kSeries) {
        Reading& reading = readings.emplace_back(Reading{series.name, std::nullopt});
        const typename Json::json_pointer pointer{std::string(series.pointer)};
        if (!status.is_object() || !status.contains(pointer)) continue;
        const Json& value = status.at(pointer);
        if (value.is_boolean()) reading.value = value.template get<bool>() ? 1.0 : 0.0;
        if (value.is_number()) reading.value = value.template get<double>();
    }
    return readings;
}

}  // namespace morvane::history
