/*
 * Finds the known word closest to a mistyped one and words the suggestion. DidYouMean asks
 * NearestWord, which measures each candidate with EditDistance and keeps the best within its
 * limits.
 */
#include "did_you_mean.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace morvane::cli {

std::size_t EditDistance(std::string_view a, std::string_view b) {
    // One row of the classic table at a time: row[j] is the distance of a's prefix so far
    // to b's first j characters.
    std::vector<std::size_t> row(b.size() + 1);
    // Row 0: an empty prefix becomes j characters by j insertions.
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The three choices are deleting from `a`, inserting from `b`, and replacing or
            // keeping the character.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::optional<std::string> NearestWord(std::string_view given, std::span<const std::string> candidates) {
    std::optional<std::string> nearest;
    // One above the largest distance allowed. "statsu" is 2 from "status", and 4 < 6 accepts it;
    // "io" against "in" fails, as 2 < 2 is false. On a tie the earlier candidate stays.
    std::size_t best = 3;
    for (const std::string& candidate : candidates) {
        const std::size_t distance = EditDistance(given, candidate);
        const std::size_t longer = std::max(given.size(), candidate.size());
        if (distance < best && 2 * distance < longer) {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest;
}

std::string DidYouMean(std::string_view given, std::span<const std::string> candidates) {
    const auto nearest = NearestWord(given, candidates);
    return nearest ? " (did you mean " + *nearest + "?)" : std::string();
}

}  // namespace morvane::cli
