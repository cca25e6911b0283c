// "did you mean status?": the known word closest to a mistyped one, by edit distance.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvane::cli {

// The number of single-character insertions, deletions and substitutions that turn `a`
// into `b`.
std::size_t EditDistance(std::string_view a, std::string_view b);

// The candidate nearest to `given`, when it is near enough to be what the user meant: at
// most two edits, and fewer than half the length of the longer word.
std::optional<std::string> NearestWord(std::string_view given, std::span<const std::string> candidates);

// " (did you mean X?)" for the nearest candidate, or nothing.
std::string DidYouMean(std::string_view given, std::span<const std::string> candidates);

}  // namespace morvane::cli
