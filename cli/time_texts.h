// Times as the tool prints them (local time, and ISO 8601 with the offset for JSON) and
// as the user gives them: a moment ("2027-01-04 09:30", "2027-01-04T09:30:00+01:00",
// "@1767520000") and a span back from now ("90s", "30min", "24h", "7d").
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace morvane::cli {

// `time` in local time with a strftime format: "%Y-%m-%d %H:%M:%S ".
std::string LocalTime(std::chrono::system_clock::time_point time, const char* format);
// ISO 8601 in local time with the offset as +hh:mm; with milliseconds when asked.
std::string IsoTime(std::chrono::system_clock::time_point time, bool milliseconds = false);

// Epoch seconds as a time point, and back.
std::chrono::system_clock::time_point TimeAt(double epoch_seconds);
double EpochSeconds(std::chrono::system_clock::time_point time);

// A moment: a date ("2027-01-04", its midnight), a date and time of day with a blank or
// a T between ("2027-01-04 09:30", "2027-01-04T09:30:15"), in local time unless an offset
// ("Z", "+01:00", "-0500") follows, or epoch seconds after "@". Otherwise throws
// CLI::ValidationError naming `what`.
double CheckedMoment(std::string_view text, std::string_view what);

// A span of time: a whole number and s, min, h or d, from a second to a year; in seconds.
// Otherwise throws.
double CheckedSpan(std::string_view text, std::string_view what);

}  // namespace morvane::cli
