// A connection to an SQLite file and its prepared statements, closed and finalised when
// they go out of scope. Every failure is thrown as HistoryError with SQLite's own words.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::history {

// How long a connection waits for another's lock: the agent and its readers share the file.
inline constexpr int kBusyWaitMs = 2000;

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1, as SQLite's do.
    Statement& Bind(int index, double value);
    Statement& Bind(int index, int64_t value);
    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, std::optional<double> value);

    // The next row: false when there is none (the statement is then reset for another run).
    bool Step();
    // Runs a statement that returns no rows.
    void Run();

    double Double(int column) const;
    std::optional<double> OptionalDouble(int column) const;
    int64_t Integer(int column) const;
    std::string Text(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

class SqliteDatabase {
public:
    // Opens `path` with SQLite's open flags (SQLITE_OPEN_READONLY, or READWRITE | CREATE).
    SqliteDatabase(const std::string& path, int flags);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    sqlite3* get() const { return db_; }
    const std::string& path() const { return path_; }

    // Runs statements that return nothing (pragmas, the schema).
    void Execute(const char* sql);
    // A pragma's or a query's one value.
    int64_t IntegerOf(std::string_view sql);
    std::string TextOf(std::string_view sql);

    // SQLite's words for its last failure.
    std::string LastError() const;
    int LastErrorCode() const;

private:
    std::string path_;
    sqlite3* db_ = nullptr;
};

// "PATH: what SQLite said".
[[noreturn]] void ThrowSqlite(sqlite3* db, std::string_view doing);

}  // namespace morvane::history
