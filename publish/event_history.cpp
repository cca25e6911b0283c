/*
 * Answers the publisher's questions about recorded events through two handles: the history
 * library's reader for whole rows and a plain SQLite connection for ids and counts. The queries
 * all begin with Open(), which sets up both handles or reuses them. A failed read goes through
 * Fail(), which records the problem and forgets both, so the next call opens anew. The caller then
 * gets an empty or zero result, and Problem() tells why.
 */
#include "event_history.h"

#include "history/history_error.h"

#include <limits>
#include <sqlite3.h>

namespace morvane::publish {
namespace {

// A prepared statement, finalized when it goes out of scope.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        ok_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return ok_; }
    Statement& Bind(int index, std::int64_t value) {
        // ok_ is sticky: once preparing or binding has failed, later calls do nothing, so a chain
        // of Bind() and Step() needs one check of ok() at its end.
        ok_ = ok_ && sqlite3_bind_int64(statement_, index, value) == SQLITE_OK;
        return *this;
    }
    Statement& Bind(int index, double value) {
        ok_ = ok_ && sqlite3_bind_double(statement_, index, value) == SQLITE_OK;
        return *this;
    }
    // true for a row; false at the end or on an error (ok() tells).
    bool Step() {
        if (!ok_) return false;
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW) return true;
        ok_ = rc == SQLITE_DONE;
        return false;
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }

private:
    sqlite3_stmt* statement_ = nullptr;
    bool ok_ = false;
};

}  // namespace

EventHistory::~EventHistory() { sqlite3_close(db_); }

bool EventHistory::Open() {
    if (reader_ && db_ != nullptr) return true;
    try {
        reader_ = std::make_unique<history::Reader>(path_);
    } catch (const history::HistoryError& error) {
        problem_ = error.what();
        return false;
    }
    const std::string uri = "file:" + path_ + "?mode=ro";
    const int rc = sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    // SQLite can hand back a handle even when opening fails, so this path goes through Fail() to
    // release it together with the reader made above.
    if (rc != SQLITE_OK) {
        Fail(path_ + ": " + sqlite3_errstr(rc));
        return false;
    }
    // The agent's commits are short; a reader waits for one rather than failing.
    sqlite3_busy_timeout(db_, 1000);
    problem_.clear();
    return true;
}

void EventHistory::Fail(const std::string& why) {
    problem_ = why;
    reader_.reset();
    sqlite3_close(db_);
    db_ = nullptr;
}

std::vector<Event> EventHistory::After(std::int64_t after, std::int64_t through, int limit) {
    if (!Open()) return {};
    try {
        std::vector<Event> events = reader_->EventsAfter(after, static_cast<std::size_t>(limit));
        // The upper bound is applied after the limit: with through 12, rows 11 to 15 shrink to 11
        // and 12, fewer than `limit`.
        std::erase_if(events, [through](const Event& event) { return event.id > through; });
        return events;
    } catch (const history::HistoryError& error) {
        Fail(error.what());
        return {};
    }
}

std::int64_t EventHistory::LastId() {
    if (!Open()) return 0;
    // max() over an empty table is NULL; coalesce makes it 0.
    Statement query(db_, "SELECT coalesce(max(id), 0) FROM events");
    const std::int64_t last = query.Step() ? query.Int(0) : 0;
    if (!query.ok()) Fail(std::string("the events cannot be counted: ") + sqlite3_errmsg(db_));
    return last;
}

std::int64_t EventHistory::CountAfter(std::int64_t after) {
    if (!Open()) return 0;
    Statement query(db_, "SELECT count(*) FROM events WHERE id > ?1");
    query.Bind(1, after);
    const std::int64_t count = query.Step() ? query.Int(0) : 0;
    if (!query.ok()) Fail(std::string("the events cannot be counted: ") + sqlite3_errmsg(db_));
    return count;
}

// The first query finds the lowest id stamped at or after `time`; the second takes the ids before
// it. With rows 11 to 14, after 10 and through 14, a first fresh event 13 gives {12, 2}, even if
// 14 carries an older time: an old stamp behind a fresh one is not counted. Without a fresh event
// the bound becomes 15 and all four count.
EventHistory::Leading EventHistory::OlderThan(std::int64_t after, std::int64_t through, double time) {
    Leading leading;
    if (!Open()) return leading;
    Statement first_fresh(db_,
                          "SELECT coalesce(min(id), ?2 + 1) FROM events WHERE id > ?1 AND id <= ?2 AND time >= ?3");
    first_fresh.Bind(1, after).Bind(2, through).Bind(3, time);
    const std::int64_t fresh = first_fresh.Step() ? first_fresh.Int(0) : after + 1;
    Statement old(db_, "SELECT coalesce(max(id), 0), count(*) FROM events WHERE id > ?1 AND id < ?2");
    old.Bind(1, after).Bind(2, fresh);
    if (old.Step()) leading = {old.Int(0), old.Int(1)};
    if (!first_fresh.ok() || !old.ok()) {
        Fail(std::string("the events cannot be counted: ") + sqlite3_errmsg(db_));
        return {};
    }
    return leading;
}

}  // namespace morvane::publish
