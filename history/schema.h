// The tables of a history database, made where they are missing, and what a file holds.
#pragma once

#include "sqlite_database.h"

namespace morvane::history {

inline constexpr int kSchemaVersion = 1;

// Makes the tables and the meta rows a history needs, where they are missing.
void CreateSchema(SqliteDatabase& database);

enum class FileShape {
    kEmpty,    // no tables: a new file
    kHistory,  // a history of this schema
    kNewer,    // a history of a later schema
    kForeign,  // another program's database
};

FileShape ShapeOf(SqliteDatabase& database);

// The meta row `key`; empty when there is none.
std::string MetaValue(SqliteDatabase& database, std::string_view key);

}  // namespace morvane::history
