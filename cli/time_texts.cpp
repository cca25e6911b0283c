/*
 * Converts between time points, printed text and the times a user types. For printing, IsoTime
 * builds on LocalTime and adds the fraction and the offset. For input, CheckedMoment first lets
 * TakeOffset cut a zone offset off the end and then tries a fixed set of formats on the rest,
 * while CheckedSpan reads a number and a unit. Both give seconds as a double and throw
 * CLI::ValidationError for text they do not accept.
 */
#include "time_texts.h"

#include "argument_parsing.h"

#include <CLI/CLI.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace morvane::cli {
namespace {

// The length of a leap year, 31,622,400 s, so that 366d and 8784h are still accepted and 367d is
// not.
constexpr double kSecondsPerYear = 366 * 86400.0;

struct SpanUnit {
    std::string_view suffix;
    double seconds;
};
// Longest suffix first: "min" before a bare number is looked for.
constexpr SpanUnit kSpanUnits[] = {{"min", 60}, {"s", 1}, {"h", 3600}, {"d", 86400}};

// The offset at the end of `text` ("Z", "+01:00", "-0500") in seconds east of UTC, and
// the text before it; none when it ends without one.
std::optional<long> TakeOffset(std::string_view& text) {
    if (text.ends_with('Z')) {
        text.remove_suffix(1);
        return 0;
    }
    for (const std::size_t length : {6u, 5u}) {
        // Something must be left in front of the offset; a text that is nothing but an offset is
        // not taken apart.
        if (text.size() <= length) continue;
        const std::string_view offset = text.substr(text.size() - length);
        if (offset[0] != '+' && offset[0] != '-') continue;
        const std::string digits = length == 6 && offset[3] == ':'
                                       ? std::string(offset.substr(1, 2)) + std::string(offset.substr(4, 2))
                                       : std::string(offset.substr(1));
        // Exactly four digits are required, which keeps a plain date whole: "2027-01-04" ends in
        // "-01-04", which starts like an offset but leaves the five characters "01-04".
        const auto value = digits.size() == 4 ? ParseInteger(digits) : std::nullopt;
        if (!value || *value / 100 > 23 || *value % 100 > 59) continue;
        text.remove_suffix(length);
        // For "+0130" the value is 130, giving 1 * 3600 + 30 * 60 = 5400 seconds.
        const long seconds = static_cast<long>(*value / 100 * 3600 + *value % 100 * 60);
        return offset[0] == '-' ? -seconds : seconds;
    }
    return std::nullopt;
}

}  // namespace

std::string LocalTime(std::chrono::system_clock::time_point time, const char* format) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    // A format may produce at most 63 characters, which leaves room for the terminator.
    std::array<char, 64> text{};
    std::strftime(text.data(), text.size(), format, &local);
    return text.data();
}

std::string IsoTime(std::chrono::system_clock::time_point time, bool milliseconds) {
    // Rounds down, not towards zero, so the fraction is never negative: 0.25 s before the epoch
    // becomes second -1 and .750.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    std::string text = LocalTime(seconds, "%Y-%m-%dT%H:%M:%S");
    if (milliseconds) {
        std::array<char, 8> fraction{};
        std::snprintf(fraction.data(), fraction.size(), ".%03d",
                      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(time - seconds).count()));
        text += fraction.data();
    }
    std::string offset = LocalTime(seconds, "%z");
    // strftime gives the offset as "+0100"; the colon goes before its last two digits.
    offset.insert(offset.size() - 2, ":");
    return text + offset;
}

std::chrono::system_clock::time_point TimeAt(double epoch_seconds) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(epoch_seconds)));
}

double EpochSeconds(std::chrono::system_clock::time_point time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

double CheckedMoment(std::string_view text, std::string_view what) {
    const auto refuse = [&] {
        return CLI::ValidationError(
            std::string(what),
            "must be a time such as 2027-01-04, \"2027-01-04 09:30\", 2027-01-04T09:30:00+01:00 "
            "or @1767520000 (got " +
                std::string(text) + ")");
    };
    if (text.starts_with('@')) {
        const auto seconds = ParseInteger(text.substr(1));
        if (!seconds) throw refuse();
        return static_cast<double>(*seconds);
    }
    std::string_view rest = text;
    // Shortens rest in place when it finds an offset, so the formats below need not know about
    // zones.
    const std::optional<long> offset = TakeOffset(rest);
    const std::string moment(rest);
    std::tm fields{};
    const char* end = nullptr;
    for (const char* format :
         {"%Y-%m-%dT%H:%M:%S", "%Y-%m-%d %H:%M:%S", "%Y-%m-%dT%H:%M", "%Y-%m-%d %H:%M", "%Y-%m-%d"}) {
        // A format that failed may have filled some fields already, so each attempt starts from
        // zeros.
        fields = {};
        end = strptime(moment.c_str(), format, &fields);
        // A format counts only if it uses up the whole text; otherwise the bare date format would
        // accept "2027-01-04 09:30" and drop the time.
        if (end && *end == '\0') break;
    }
    if (!end || *end != '\0') throw refuse();
    // The fields are read as UTC and the offset is taken off: 09:30 at +01:00 is 08:30 UTC.
    if (offset) return static_cast<double>(timegm(&fields) - *offset);
    // Lets mktime work out whether summer time applies; the 0 left by the reset would declare
    // standard time and shift summer moments.
    fields.tm_isdst = -1;
    return static_cast<double>(std::mktime(&fields));
}

double CheckedSpan(std::string_view text, std::string_view what) {
    for (const SpanUnit& unit : kSpanUnits) {
        if (!text.ends_with(unit.suffix)) continue;
        const auto count = ParseInteger(text.substr(0, text.size() - unit.suffix.size()));
        // The product is formed in double, so a huge count cannot overflow before it is compared.
        // "30min" gives 30 * 60 = 1800.
        if (count && *count >= 1 && static_cast<double>(*count) * unit.seconds <= kSecondsPerYear)
            return static_cast<double>(*count) * unit.seconds;
        break;
    }
    throw CLI::ValidationError(
        std::string(what),
        "must be a span of time from 1s to 366d, such as 90s, 30min, 24h or 7d (got " + std::string(text) + ")");
}

}  // namespace morvane::cli
