#include "schema.h"

#include "history/events.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace morvane::history {
namespace {

// Samples are kept in time order, the key first by time: a batch appends to the last
// pages of one tree, so a commit writes a few pages however many series changed, and
// pruning by age deletes from the front. A reader scans the period it asks for.
constexpr std::string_view kSamples = R"(
CREATE TABLE IF NOT EXISTS samples (
  time   REAL NOT NULL,
  series TEXT NOT NULL,
  value  REAL,
  PRIMARY KEY (time, series)
) WITHOUT ROWID;)";

std::string EventsTable() {
    std::string kinds;
    for (const std::string_view kind : kEventKinds) kinds += (kinds.empty() ? "'" : ", '") + std::string(kind) + "'";
    return R"(
CREATE TABLE IF NOT EXISTS events (
  id      INTEGER PRIMARY KEY AUTOINCREMENT,
  time    REAL    NOT NULL,
  boot_id TEXT    NOT NULL,
  seq     INTEGER NOT NULL,
  kind    TEXT    NOT NULL CHECK (kind IN ()" +
           kinds + R"()),
  name    TEXT    NOT NULL,
  text    TEXT    NOT NULL,
  data    TEXT    NOT NULL CHECK (json_type(data) = 'object'),
  UNIQUE (boot_id, seq)
);
CREATE INDEX IF NOT EXISTS events_by_time ON events(time);)";
}

constexpr std::string_view kMeta = R"(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);)";

}  // namespace

bool IsEventKind(std::string_view kind) {
    return std::find(kEventKinds.begin(), kEventKinds.end(), kind) != kEventKinds.end();
}

void CreateSchema(SqliteDatabase& database) {
    const std::string sql = std::string(kSamples) + EventsTable() + std::string(kMeta);
    database.Execute(sql.c_str());
    Statement version(database.get(), "INSERT OR IGNORE INTO meta (key, value) VALUES ('schema_version', ?1)");
    version.Bind(1, std::string_view(std::to_string(kSchemaVersion))).Run();
}

std::string MetaValue(SqliteDatabase& database, std::string_view key) {
    Statement query(database.get(), "SELECT value FROM meta WHERE key = ?1");
    query.Bind(1, key);
    if (!query.Step()) return {};
    std::string value = query.Text(0);
    while (query.Step()) {
    }
    return value;
}

FileShape ShapeOf(SqliteDatabase& database) {
    if (database.IntegerOf("SELECT count(*) FROM sqlite_schema") == 0) return FileShape::kEmpty;
    if (database.IntegerOf("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'meta'") == 0)
        return FileShape::kForeign;
    const std::string text = MetaValue(database, "schema_version");
    int version = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), version);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return FileShape::kForeign;
    if (version > kSchemaVersion) return FileShape::kNewer;
    // The tables a reader needs must be there too.
    if (database.IntegerOf(
            "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN ('samples', 'events')") != 2)
        return FileShape::kForeign;
    return FileShape::kHistory;
}

}  // namespace morvane::history
