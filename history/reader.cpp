/*
 * Answers time-range and cursor queries over a history database through a read-only SQLite
 * connection. The constructor goes from the cheapest check to the deepest: the path itself, then
 * the open, then the tables and their schema version, so each failure gets its own sentence. It
 * also derives from the stored sample interval how far back Samples looks for opening values. The
 * queries share that one connection; Samples runs its two under one transaction, while the event
 * queries are single statements whose rows go through a common converter.
 */
#include "history/reader.h"

#include "history/history_error.h"
#include "history/series.h"
#include "schema.h"
#include "sqlite_database.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane::history {
namespace {

// Why the file cannot be opened, before SQLite is asked: its own words are vaguer.
void CheckReadable(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) throw HistoryError(path + ": no such file (morvane-agent has recorded no history there)");
        throw HistoryError(path + ": " + std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode)) throw HistoryError(path + ": not a file");
    if (::access(path.c_str(), R_OK) != 0) throw HistoryError(path + ": cannot be read: " + std::strerror(errno));
}

// EventRows reads these columns by position, so their order must match the fields of Event. The
// trailing space lets a WHERE clause be appended directly.
constexpr const char* kEventColumns = "SELECT id, time, boot_id, seq, kind, name, text, data FROM events ";

std::vector<Event> EventRows(Statement& query) {
    std::vector<Event> events;
    while (query.Step()) {
        events.push_back({query.Integer(0), query.Double(1), query.Text(2), query.Integer(3), query.Text(4),
                          query.Text(5), query.Text(6), query.Text(7)});
    }
    return events;
}

// Where a series comes in the output: kSeries' order, then the others by name.
std::size_t OrderOf(const std::string& name) {
    for (std::size_t i = 0; i < kSeries.size(); ++i) {
        if (kSeries[i].name == name) return i;
    }
    // Unlisted series all get the same rank, past every listed one.
    return kSeries.size();
}

}  // namespace

Reader::Reader(const std::string& path) {
    CheckReadable(path);
    database_ = std::make_unique<SqliteDatabase>(path, SQLITE_OPEN_READONLY);
    FileShape shape = FileShape::kEmpty;
    // SQLite puts off reading a file's header until the first query, so a file that is no database
    // can still open and fail only here.
    try {
        shape = ShapeOf(*database_);
    } catch (const HistoryError&) {
        // The low byte is the primary result code; an extended code such as 267 (11 + 256) is
        // thereby matched as 11, SQLITE_CORRUPT.
        const int code = database_->LastErrorCode() & 0xff;
        if (code == SQLITE_NOTADB) throw HistoryError(path + ": is not a database (not a history of the board)");
        if (code == SQLITE_CORRUPT) throw HistoryError(path + ": is damaged: " + database_->LastError());
        throw HistoryError(path + ": cannot be read: " + database_->LastError());
    }
    switch (shape) {
    case FileShape::kEmpty:
    case FileShape::kForeign:
        throw HistoryError(path + ": is not a history of the board (no tables of morvane-agent's)");
    case FileShape::kNewer:
        throw HistoryError(path + ": was written by a later version of morvane-agent (schema version " +
                           MetaValue(*database_, "schema_version") + ")");
    case FileShape::kHistory:
        break;
    }
    const std::string sample_sec = MetaValue(*database_, "sample_sec");
    // Stays 0 when the stored text is missing or not a number; the opening query's range is then
    // empty and no series gets an opening value. A stored 900 gives a lookback of 1350 seconds.
    double seconds = 0;
    std::from_chars(sample_sec.data(), sample_sec.data() + sample_sec.size(), seconds);
    // A poll's lateness beside the interval itself.
    lookback_ = seconds * 1.5;
}

// Defined here because unique_ptr needs the complete SqliteDatabase to delete it, and the header
// only declares that class.
Reader::~Reader() = default;

std::vector<SeriesSamples> Reader::Samples(double from, double to, const std::set<std::string>& only) const {
    std::map<std::string, std::vector<Sample>> found;
    const auto wanted = [&only](const std::string& series) { return only.empty() || only.contains(series); };
    // Reads in one transaction, so that the opening values and the period agree.
    database_->Execute("BEGIN");
    try {
        // Newest first, so the first row met for a series is its latest before the period and the
        // contains check skips the older ones. With `from` 10000 and a lookback of 1350, times
        // from 8650 up to but not including 10000 count.
        Statement opening(database_->get(),
                          "SELECT time, series, value FROM samples WHERE time < ?1 AND time >= ?2 ORDER BY time DESC");
        opening.Bind(1, from).Bind(2, from - lookback_);
        while (opening.Step()) {
            const std::string series = opening.Text(1);
            if (wanted(series) && !found.contains(series))
                found[series].push_back({opening.Double(0), opening.OptionalDouble(2)});
        }
        // Runs second so that each series' samples follow its opening value in time order. A
        // sample exactly at `from` belongs here alone.
        Statement period(database_->get(),
                         "SELECT time, series, value FROM samples WHERE time >= ?1 AND time <= ?2 ORDER BY time");
        period.Bind(1, from).Bind(2, to);
        while (period.Step()) {
            std::string series = period.Text(1);
            if (wanted(series)) found[std::move(series)].push_back({period.Double(0), period.OptionalDouble(2)});
        }
        database_->Execute("COMMIT");
    } catch (...) {
        // The result is ignored so that a failed rollback cannot replace the error being rethrown.
        sqlite3_exec(database_->get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    std::vector<SeriesSamples> result;
    for (auto& [series, samples] : found) result.push_back({series, std::move(samples)});
    // The map yields series by name, and a stable sort keeps that order among the unlisted ones,
    // which compare equal.
    std::stable_sort(result.begin(), result.end(), [](const SeriesSamples& a, const SeriesSamples& b) {
        return OrderOf(a.series) < OrderOf(b.series);
    });
    return result;
}

std::vector<Event> Reader::Events(double from, double to) const {
    // Ordered by id, not time, so events keep their sequence even if the clock was set back
    // between them.
    Statement query(database_->get(), std::string(kEventColumns) + "WHERE time >= ?1 AND time <= ?2 ORDER BY id");
    query.Bind(1, from).Bind(2, to);
    return EventRows(query);
}

std::vector<Event> Reader::EventsAfter(int64_t after, std::size_t limit) const {
    // The bound is strict: a follower passes the last id it received and gets no event twice. Gaps
    // in the ids do no harm.
    Statement query(database_->get(), std::string(kEventColumns) + "WHERE id > ?1 ORDER BY id LIMIT ?2");
    query.Bind(1, after).Bind(2, static_cast<int64_t>(limit));
    return EventRows(query);
}

}  // namespace morvane::history
