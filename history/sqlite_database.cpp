/*
 * Turns SQLite's result codes into HistoryError and ties its handles to object lifetimes. A
 * Statement is prepared, bound and stepped, and its columns are read after Step returns true.
 * Statements must be destroyed before their connection, because sqlite3_close refuses to close
 * while one remains.
 */
#include "sqlite_database.h"

#include "history/history_error.h"

namespace morvane::history {

void ThrowSqlite(sqlite3* db, std::string_view doing) {
    // An in-memory or temporary database has an empty file name, so the message then starts with
    // `doing`.
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    std::string message = file && *file ? std::string(file) + ": " : std::string();
    message += std::string(doing) + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    throw HistoryError(message);
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK)
        ThrowSqlite(db, "cannot prepare a query");
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::Bind(int index, double value) {
    if (sqlite3_bind_double(statement_, index, value) != SQLITE_OK) ThrowSqlite(db_, "cannot bind a value");
    return *this;
}

Statement& Statement::Bind(int index, int64_t value) {
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) ThrowSqlite(db_, "cannot bind a value");
    return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so callers may pass a temporary string.
    if (sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        ThrowSqlite(db_, "cannot bind a value");
    return *this;
}

Statement& Statement::Bind(int index, std::optional<double> value) {
    if (value) return Bind(index, *value);
    if (sqlite3_bind_null(statement_, index) != SQLITE_OK) ThrowSqlite(db_, "cannot bind a value");
    return *this;
}

bool Statement::Step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    // Reset keeps the bindings and, after a failed step, the error that ThrowSqlite reads below.
    sqlite3_reset(statement_);
    if (result == SQLITE_DONE) return false;
    ThrowSqlite(db_, "cannot run a query");
}

void Statement::Run() {
    while (Step()) {
    }
    // Without this, a parameter left unbound in the next run would keep its old value instead of
    // being NULL.
    sqlite3_clear_bindings(statement_);
}

double Statement::Double(int column) const { return sqlite3_column_double(statement_, column); }

std::optional<double> Statement::OptionalDouble(int column) const {
    // Checked first because sqlite3_column_double turns NULL into 0.0.
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_double(statement_, column);
}

int64_t Statement::Integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Statement::Text(int column) const {
    // Fetched before the byte count, since this call may convert the value to UTF-8 and change its
    // length.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
}

SqliteDatabase::SqliteDatabase(const std::string& path, int flags) : path_(path) {
    const int result = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (result != SQLITE_OK) {
        // The message is copied before the close frees it; a failed open can still leave a handle,
        // and no destructor runs after this throw.
        const std::string message = path + ": cannot open: " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(result));
        sqlite3_close(db_);
        throw HistoryError(message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyWaitMs);
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close(db_); }

void SqliteDatabase::Execute(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) ThrowSqlite(db_, "cannot run a query");
}

int64_t SqliteDatabase::IntegerOf(std::string_view sql) {
    Statement statement(db_, sql);
    if (!statement.Step()) return 0;
    const int64_t value = statement.Integer(0);
    // Stepping to the end finishes the statement and lets an error in a later row still throw.
    while (statement.Step()) {
    }
    return value;
}

std::string SqliteDatabase::TextOf(std::string_view sql) {
    Statement statement(db_, sql);
    if (!statement.Step()) return {};
    std::string value = statement.Text(0);
    while (statement.Step()) {
    }
    return value;
}

std::string SqliteDatabase::LastError() const { return sqlite3_errmsg(db_); }

// Codes are extended, so callers mask them: 779 (SQLITE_CORRUPT_INDEX) & 0xff gives 11,
// SQLITE_CORRUPT.
int SqliteDatabase::LastErrorCode() const { return sqlite3_errcode(db_); }

}  // namespace morvane::history
