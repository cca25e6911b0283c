// Arguments as the user types them: numbers in decimal or 0x hexadecimal, times of day,
// and words from a fixed list. Every check throws CLI::ValidationError naming the
// argument and what it accepts, so that a bad value is refused before anything is sent.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::cli {

// A word the user may type and the value it stands for.
struct Word {
    std::string word;
    int32_t value;
};

// The words of a list of names, the name at index n standing for n: each name in lower
// case without blanks ("1 min" gives "1min"); empty names are left out.
std::vector<Word> WordsOf(std::span<const std::string_view> names);

// The words of a table of durations in seconds, code n for the duration at index n:
// "20s", "1min", "18h".
std::vector<Word> DurationWords(std::span<const int32_t> seconds);

// "on, off": the words of a list, for help texts and messages.
std::string JoinWords(std::span<const Word> words);

// The words alone, for completion.
std::vector<std::string> PlainWords(std::span<const Word> words);

// The value of `given` in `words`; otherwise throws "<what>: must be one of ..." (and
// the nearest word, when `given` looks like a typing error of one).
int32_t ChooseWord(std::span<const Word> words, std::string_view given, std::string_view what);

// A whole number, decimal ("45") or hexadecimal with 0x ("0x2D"); nothing else.
std::optional<int64_t> ParseInteger(std::string_view text);

// ParseInteger within min to max; otherwise throws "<what>: must be ... from min to max".
int32_t CheckedInteger(std::string_view text, std::string_view what, int64_t min, int64_t max);

// A number of seconds with decimals ("0.5", "30") within min to max; otherwise throws.
double CheckedSeconds(std::string_view text, std::string_view what, double min, double max);

struct TimeOfDay {
    int32_t hour;
    int32_t minute;
    int32_t second;
};

// "HH:MM:SS" (or "HH:MM", seconds 0) from 00:00:00 to 23:59:59; otherwise throws.
TimeOfDay CheckedTimeOfDay(std::string_view text, std::string_view what);

}  // namespace morvane::cli
