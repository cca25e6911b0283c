// Reading a history database, beside the agent's writes and without writing anything:
// the file is opened read-only, so that every user the file's mode lets read it can.
#pragma once

#include "history/events.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvane::history {

class SqliteDatabase;

struct Sample {
    double time;                  // epoch seconds
    std::optional<double> value;  // none: the board did not give it, or the agent stopped
};

struct SeriesSamples {
    std::string series;
    std::vector<Sample> samples;
};

class Reader {
public:
    // Opens the history at `path`. Throws HistoryError with a sentence for a person when
    // the file is missing, cannot be read, is not a database or is not a history.
    explicit Reader(const std::string& path);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The samples of each series from `from` to `to`, in time order, series in the order
    // of kSeries (then others by name); `only` limits them to those series. Each series
    // starts with the value it had as the period began, when the agent wrote one within
    // its sample interval before `from` (that sample's time is then before `from`).
    std::vector<SeriesSamples> Samples(double from, double to, const std::set<std::string>& only = {}) const;

    // The events from `from` to `to`, in the order they happened.
    std::vector<Event> Events(double from, double to) const;
    // The events after the one of id `after`, at most `limit` of them (a follower's cursor).
    std::vector<Event> EventsAfter(int64_t after, std::size_t limit) const;

private:
    std::unique_ptr<SqliteDatabase> database_;
    double lookback_ = 0;  // how far before a period its opening values are looked for
};

}  // namespace morvane::history
