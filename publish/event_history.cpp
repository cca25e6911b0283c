#include "event_history.h"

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
    double Real(int column) const { return sqlite3_column_double(statement_, column); }
    std::string Text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return text ? text : "";
    }

private:
    sqlite3_stmt* statement_ = nullptr;
    bool ok_ = false;
};

}  // namespace

EventHistory::~EventHistory() { sqlite3_close(db_); }

bool EventHistory::Open() {
    if (db_ != nullptr) return true;
    const std::string uri = "file:" + path_ + "?mode=ro";
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        problem_ = std::string(sqlite3_errstr(rc));
        sqlite3_close(db);
        return false;
    }
    // The agent's commits are short; a reader waits for one rather than failing.
    sqlite3_busy_timeout(db, 1000);
    db_ = db;
    Statement check(db_, "SELECT 1 FROM events LIMIT 1");
    check.Step();
    if (!check.ok()) {
        Fail("the events table cannot be read");
        return false;
    }
    problem_.clear();
    return true;
}

void EventHistory::Fail(const char* what) {
    problem_ = std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_) : "not open");
    sqlite3_close(db_);
    db_ = nullptr;
}

std::vector<Event> EventHistory::After(std::int64_t after, std::int64_t through, int limit) {
    std::vector<Event> events;
    if (!Open()) return events;
    Statement query(db_,
                    "SELECT id, time, boot_id, seq, kind, name, text, data FROM events "
                    "WHERE id > ?1 AND id <= ?2 ORDER BY id LIMIT ?3");
    query.Bind(1, after).Bind(2, through).Bind(3, static_cast<std::int64_t>(limit));
    while (query.Step()) {
        events.push_back({query.Int(0), query.Real(1), query.Text(2), query.Int(3), query.Text(4), query.Text(5),
                          query.Text(6), query.Text(7)});
    }
    if (!query.ok()) {
        Fail("the events cannot be read");
        events.clear();
    }
    return events;
}

std::int64_t EventHistory::LastId() {
    if (!Open()) return 0;
    Statement query(db_, "SELECT coalesce(max(id), 0) FROM events");
    const std::int64_t last = query.Step() ? query.Int(0) : 0;
    if (!query.ok()) Fail("the events cannot be read");
    return last;
}

std::int64_t EventHistory::CountAfter(std::int64_t after) {
    if (!Open()) return 0;
    Statement query(db_, "SELECT count(*) FROM events WHERE id > ?1");
    query.Bind(1, after);
    const std::int64_t count = query.Step() ? query.Int(0) : 0;
    if (!query.ok()) Fail("the events cannot be read");
    return count;
}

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
        Fail("the events cannot be read");
        return {};
    }
    return leading;
}

}  // namespace morvane::publish
