// A directory of its own for each test's history files, and a look at a file through
// SQLite itself, as another program would see it.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace morvane::test {

class HistoryDirectory {
public:
    HistoryDirectory() {
        std::string pattern = testing::TempDir() + "morvane-history-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        path_ = pattern;
        // Other users may look in, as they may in /var/lib/morvane.
        ::chmod(path_.c_str(), 0755);
    }
    ~HistoryDirectory() { std::filesystem::remove_all(path_); }
    HistoryDirectory(const HistoryDirectory&) = delete;
    HistoryDirectory& operator=(const HistoryDirectory&) = delete;

    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The first column of the first row of `sql` on the file opened read-only; the error
// text when it fails.
inline std::string QueryText(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        result = std::string("open: ") + sqlite3_errmsg(db);
    } else {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            result = std::string("prepare: ") + sqlite3_errmsg(db);
        } else if (const int step = sqlite3_step(statement); step == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            result = text ? text : "NULL";
        } else if (step != SQLITE_DONE) {
            result = std::string("step: ") + sqlite3_errmsg(db);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

inline long long QueryNumber(const std::string& path, const std::string& sql) {
    return std::atoll(QueryText(path, sql).c_str());
}

}  // namespace morvane::test
