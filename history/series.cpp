/*
 * Scans kSeries in order for an exact name; null means no match.
 */
#include "history/series.h"

namespace morvane::history {

const Series* FindSeries(std::string_view name) {
    for (const Series& series : kSeries) {
        if (series.name == name) return &series;
    }
    return nullptr;
}

}  // namespace morvane::history
