/*
 * Turns text from the command line into checked values and throws CLI::ValidationError, with the
 * accepted words or range, when it does not fit. ParseDigits does the work for whole numbers:
 * ParseInteger calls it for both bases, CheckedTimeOfDay for each field. WordsOf and DurationWords
 * build word lists, which ChooseWord searches for what the user typed.
 */
#include "argument_parsing.h"

#include "board_vocabulary/limits.h"
#include "did_you_mean.h"
#include "value_texts.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>
#include <vector>

namespace morvane::cli {
namespace {

std::optional<int64_t> ParseDigits(std::string_view digits, int base) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // from_chars stops at the first character that does not fit the base, so it must have reached
    // the end of the text: "12a" stops after 12 and is refused. Empty text, a number too large for
    // int64_t and a negative one are refused as well.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < 0)
        return std::nullopt;
    return value;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    // Empty parts are kept: "12:" gives "12" and "", and text without a separator comes back as
    // one part. The views point into `text`, which must outlive them.
    for (std::size_t start = 0;;) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

}  // namespace

std::vector<Word> WordsOf(std::span<const std::string_view> names) {
    std::vector<Word> words;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string word;
        for (const char c : names[i]) {
            if (c != ' ') word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // The value is the position in `names`, not in `words`, so a left-out name still uses up
        // its number: "Low", "", "High" give low 0 and high 2.
        if (!word.empty()) words.push_back({std::move(word), static_cast<int32_t>(i)});
    }
    return words;
}

std::vector<Word> DurationWords(std::span<const int32_t> seconds) {
    std::vector<Word> words;
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        std::string word = DurationText(seconds[i]);
        word.erase(std::remove(word.begin(), word.end(), ' '), word.end());
        words.push_back({std::move(word), static_cast<int32_t>(i)});
    }
    return words;
}

std::vector<std::string> PlainWords(std::span<const Word> words) {
    std::vector<std::string> plain;
    for (const Word& word : words) plain.push_back(word.word);
    return plain;
}

std::string JoinWords(std::span<const Word> words) {
    std::string joined;
    for (const Word& word : words) {
        if (!joined.empty()) joined += ", ";
        joined += word.word;
    }
    return joined;
}

int32_t ChooseWord(std::span<const Word> words, std::string_view given, std::string_view what) {
    for (const Word& word : words) {
        if (word.word == given) return word.value;
    }
    throw CLI::ValidationError(std::string(what), "must be one of " + JoinWords(words) + " (got " + std::string(given) +
                                                      ")" + DidYouMean(given, PlainWords(words)));
}

std::optional<int64_t> ParseInteger(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) return ParseDigits(text.substr(2), 16);
    return ParseDigits(text, 10);
}

int32_t CheckedInteger(std::string_view text, std::string_view what, int64_t min, int64_t max) {
    const auto value = ParseInteger(text);
    if (!value || *value < min || *value > max) {
        throw CLI::ValidationError(std::string(what), "must be a number from " + std::to_string(min) + " to " +
                                                          std::to_string(max) + " (got " + std::string(text) + ")");
    }
    // The cast keeps the value as long as the caller's min and max lie within int32_t.
    return static_cast<int32_t>(*value);
}

double CheckedSeconds(std::string_view text, std::string_view what, double min, double max) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // Fixed format leaves the exponent of "1e3" unread, which fails the end check. The range test
    // is negated so that NaN, for which both comparisons are false, is refused too.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(value >= min && value <= max)) {
        std::ostringstream range;
        range << "must be a number of seconds from " << min << " to " << max << " (got " << text << ")";
        throw CLI::ValidationError(std::string(what), range.str());
    }
    return value;
}

TimeOfDay CheckedTimeOfDay(std::string_view text, std::string_view what) {
    const auto parts = Split(text, ':');
    // Seconds start at 0 so that "7:05" passes as 7, 5, 0.
    std::optional<int64_t> fields[3] = {std::nullopt, std::nullopt, 0};
    const bool shaped = parts.size() == 2 || parts.size() == 3;
    // `shaped` keeps the loop from running past the three fields when the text has four or more
    // parts. A part longer than two characters leaves its field empty, which the check below
    // refuses.
    for (std::size_t i = 0; shaped && i < parts.size(); ++i) {
        fields[i] = parts[i].size() <= 2 ? ParseDigits(parts[i], 10) : std::nullopt;
    }
    if (!shaped || !fields[0] || !fields[1] || !fields[2] || !vocabulary::kHours.Holds(*fields[0]) ||
        !vocabulary::kMinutes.Holds(*fields[1]) || !vocabulary::kSeconds.Holds(*fields[2])) {
        throw CLI::ValidationError(std::string(what), "must be a time of day HH:MM:SS from 00:00:00 to 23:59:59 (got " +
                                                          std::string(text) + ")");
    }
    return {static_cast<int32_t>(*fields[0]), static_cast<int32_t>(*fields[1]), static_cast<int32_t>(*fields[2])};
}

}  // namespace morvane::cli
