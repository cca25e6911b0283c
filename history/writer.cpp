#include "history/writer.h"

#include "history/history_error.h"
#include "schema.h"
#include "sqlite_database.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane::history {
namespace {

constexpr double kSecondsPerDay = 86400;
// Rows older than the days kept are looked for this often, within a commit.
constexpr double kPruneIntervalSec = 3600;
// Readings kept waiting while commits fail (a full disk): the newest of them.
constexpr std::size_t kMostPending = 100'000;
// Of the pages the file may have: the oldest readings go once it holds more than the
// first share, until it holds the second.
constexpr double kPruneAbove = 0.95;
constexpr double kPruneTo = 0.85;

double Now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

// Makes an empty file readable by everyone, whatever the umask; an existing one keeps
// the mode its owner gave it.
void MakeFileIfMissing(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST) return;
        throw HistoryError(path + ": cannot make the file: " + std::strerror(errno));
    }
    const bool made = ::fchmod(fd, 0644) == 0;
    const int error = errno;
    ::close(fd);
    if (!made) throw HistoryError(path + ": cannot make it readable: " + std::strerror(error));
}

// What is wrong with the file's pages, as "is not a database" or "is damaged (...)"; none
// when it reads whole. Other failures (no access, locked) are thrown.
std::optional<std::string> Damage(SqliteDatabase& database) {
    try {
        database.IntegerOf("SELECT count(*) FROM sqlite_schema");
        const std::string check = database.TextOf("PRAGMA quick_check(1)");
        if (check != "ok") return "is damaged (" + check + ")";
        return std::nullopt;
    } catch (const HistoryError&) {
        const int code = database.LastErrorCode() & 0xff;
        if (code == SQLITE_NOTADB) return "is not a database";
        if (code == SQLITE_CORRUPT) return "is damaged (" + database.LastError() + ")";
        throw;
    }
}

std::string UtcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// Renames the file and the logs beside it out of the way; returns the new name.
std::string MoveAside(const std::string& path) {
    const std::string aside = path + ".broken-" + UtcStamp();
    if (::rename(path.c_str(), aside.c_str()) != 0)
        throw HistoryError(path + ": cannot rename it aside: " + std::strerror(errno));
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const std::string log = path + suffix;
        if (::rename(log.c_str(), (aside + suffix).c_str()) != 0 && errno != ENOENT)
            throw HistoryError(log + ": cannot rename it aside: " + std::strerror(errno));
    }
    return aside;
}

// Runs `work` in a write transaction, rolled back when it throws.
template <class Work>
void InTransaction(SqliteDatabase& database, Work&& work) {
    database.Execute("BEGIN IMMEDIATE");
    try {
        work();
        database.Execute("COMMIT");
    } catch (...) {
        sqlite3_exec(database.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

bool IsFull(const HistoryError&, SqliteDatabase& database) { return (database.LastErrorCode() & 0xff) == SQLITE_FULL; }

}  // namespace

std::string CurrentBootId() {
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string id;
    if (!std::getline(file, id) || id.empty())
        throw HistoryError("/proc/sys/kernel/random/boot_id: cannot read the kernel's boot id");
    return id;
}

Writer::Writer(const std::string& path, const WriterSettings& settings, std::string boot_id)
    : path_(path), settings_(settings), boot_id_(std::move(boot_id)) {
    if (settings_.commit_interval.count() < 0 || settings_.keep_days < 1 || settings_.max_megabytes < 1 ||
        settings_.sample_interval.count() < 1)
        throw HistoryError("history settings out of range");
    Open();
    Configure();
}

Writer::~Writer() {
    try {
        // From here on the agent reads nothing: every series known so far becomes unknown.
        const double now = Now();
        for (const auto& [series, last] : last_) {
            if (last.value) pending_.push_back({now, series, std::nullopt});
        }
        Commit(now);
    } catch (const HistoryError&) {
    }
    // Rollback mode needs the file to itself; a reader still open keeps it in WAL mode.
    sqlite3_busy_timeout(database_->get(), 0);
    sqlite3_exec(database_->get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
}

void Writer::Open() {
    MakeFileIfMissing(path_);
    for (bool again = false;; again = true) {
        database_ = std::make_unique<SqliteDatabase>(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        const std::optional<std::string> damage = Damage(*database_);
        if (!damage) return;
        if (again) throw HistoryError(path_ + ": " + *damage);
        database_.reset();
        const std::string aside = MoveAside(path_);
        notices_.push_back(path_ + " " + *damage + "; it was kept as " + aside + " and a new history begun");
        MakeFileIfMissing(path_);
    }
}

void Writer::Configure() {
    SqliteDatabase& database = *database_;
    if (database.TextOf("PRAGMA journal_mode=WAL") != "wal")
        throw HistoryError(path_ + ": cannot keep a write-ahead log beside it");
    // Every commit synced: a power cut loses no more than the batch being written.
    database.Execute("PRAGMA synchronous=FULL");
    const int64_t page_size = database.IntegerOf("PRAGMA page_size");
    const int64_t bound_pages = (int64_t{settings_.max_megabytes} << 20) / page_size;
    // The log is copied into the file and emptied once it holds a sixteenth of the bound
    // (the file keeps room for it within the bound), right after the commit that filled
    // it, so that the flash is written at that moment only.
    log_pages_ = std::clamp<int64_t>(bound_pages / 16, 16, 1000);
    page_limit_ = bound_pages - 2 * log_pages_;
    sqlite3_wal_hook(
        database.get(),
        [](void* writer, sqlite3*, const char*, int pages) {
            static_cast<Writer*>(writer)->log_frames_ = pages;
            return SQLITE_OK;
        },
        this);

    InTransaction(database, [&] {
        switch (ShapeOf(database)) {
        case FileShape::kForeign:
            throw HistoryError(path_ + ": is another program's database, not a history of the board");
        case FileShape::kNewer:
            throw HistoryError(path_ + ": was written by a later version of morvane-agent (schema version " +
                               MetaValue(database, "schema_version") + ")");
        case FileShape::kEmpty:
        case FileShape::kHistory:
            break;
        }
        CreateSchema(database);
        // Readers look this far back for the value a series had as their period began.
        Statement sample(database.get(), "INSERT OR REPLACE INTO meta (key, value) VALUES ('sample_sec', ?1)");
        sample.Bind(1, std::string_view(std::to_string(settings_.sample_interval.count()))).Run();
        Statement seq(database.get(), "SELECT coalesce(max(seq), 0) FROM events WHERE boot_id = ?1");
        seq.Bind(1, std::string_view(boot_id_));
        seq_ = seq.Step() ? seq.Integer(0) : 0;
        while (seq.Step()) {
        }
        PruneOld(Now());
        KeepWithinBound();
    });
    // A file left larger than the bound (the bound made smaller) is rewritten once, and its
    // log emptied into it.
    if (database.IntegerOf("PRAGMA page_count") > page_limit_) {
        database.Execute("VACUUM");
        database.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    const int64_t pages = database.IntegerOf("PRAGMA page_count");
    database.Execute(("PRAGMA max_page_count=" + std::to_string(std::max(pages, page_limit_))).c_str());
}

void Writer::RecordReadings(const std::vector<Reading>& readings, double time) {
    const double resample = static_cast<double>(settings_.sample_interval.count());
    for (const Reading& reading : readings) {
        const auto last = last_.find(reading.series);
        // A clock set back counts as time passed, so that the series is written again.
        if (last != last_.end() && last->second.value == reading.value &&
            std::fabs(time - last->second.time) < resample)
            continue;
        pending_.push_back({time, std::string(reading.series), reading.value});
        if (last == last_.end()) {
            last_.emplace(std::string(reading.series), Last{time, reading.value});
        } else {
            last->second = {time, reading.value};
        }
    }
    if (pending_.size() > kMostPending) pending_.erase(pending_.begin(), pending_.end() - kMostPending);
    const double interval = static_cast<double>(settings_.commit_interval.count());
    if (!pending_.empty() && (!last_commit_ || std::fabs(time - *last_commit_) >= interval)) Commit(time);
}

std::string Writer::RecordEvent(const NewEvent& event, double time) {
    if (!IsEventKind(event.kind)) throw HistoryError("an event of no known kind: " + std::string(event.kind));
    if (event.name.empty()) throw HistoryError("an event of kind " + std::string(event.kind) + " without a name");
    if (!nlohmann::json::parse(event.data, nullptr, false).is_object())
        throw HistoryError("the details of event " + std::string(event.name) + " are not a JSON object");
    const int64_t seq = seq_ + 1;
    CommitWith(&event, time, seq);
    seq_ = seq;
    return boot_id_ + "-" + std::to_string(seq);
}

void Writer::Commit(double time) {
    if (!pending_.empty()) CommitWith(nullptr, time, 0);
}

void Writer::CommitWith(const NewEvent* event, double time, int64_t seq) {
    SqliteDatabase& database = *database_;
    const auto work = [&] {
        WritePending();
        if (event) {
            Statement insert(database.get(),
                             "INSERT INTO events (time, boot_id, seq, kind, name, text, data) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
            insert.Bind(1, time)
                .Bind(2, std::string_view(boot_id_))
                .Bind(3, seq)
                .Bind(4, event->kind)
                .Bind(5, event->name)
                .Bind(6, event->text)
                .Bind(7, event->data)
                .Run();
        }
        if (!last_prune_ || std::fabs(time - *last_prune_) >= kPruneIntervalSec) PruneOld(time);
        KeepWithinBound();
    };
    try {
        InTransaction(database, work);
    } catch (const HistoryError& error) {
        if (!IsFull(error, database)) throw;
        // The bound reached within this batch: room made first, then once more.
        InTransaction(database, [&] { KeepWithinBound(); });
        InTransaction(database, work);
    }
    if (log_frames_ >= log_pages_) {
        // A reader still in the log's pages leaves it for the next commit rather than wait.
        sqlite3_busy_timeout(database.get(), 0);
        sqlite3_wal_checkpoint_v2(database.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        sqlite3_busy_timeout(database.get(), kBusyWaitMs);
        log_frames_ = 0;
    }
    counters_.samples_written += pending_.size();
    counters_.events_written += event ? 1 : 0;
    ++counters_.commits;
    pending_.clear();
    last_commit_ = time;
}

void Writer::WritePending() {
    Statement insert(database_->get(), "INSERT OR REPLACE INTO samples (time, series, value) VALUES (?1, ?2, ?3)");
    for (const Pending& row : pending_) {
        insert.Bind(1, row.time).Bind(2, std::string_view(row.series)).Bind(3, row.value).Run();
    }
}

void Writer::PruneOld(double now) {
    const double before = now - settings_.keep_days * kSecondsPerDay;
    Statement samples(database_->get(), "DELETE FROM samples WHERE time < ?1");
    samples.Bind(1, before).Run();
    counters_.samples_pruned += static_cast<uint64_t>(sqlite3_changes(database_->get()));
    Statement events(database_->get(), "DELETE FROM events WHERE time < ?1");
    events.Bind(1, before).Run();
    last_prune_ = now;
}

int64_t Writer::UsedPages() {
    return database_->IntegerOf("PRAGMA page_count") - database_->IntegerOf("PRAGMA freelist_count");
}

void Writer::KeepWithinBound() {
    if (UsedPages() <= static_cast<int64_t>(page_limit_ * kPruneAbove)) return;
    sqlite3* db = database_->get();
    const auto target = static_cast<int64_t>(page_limit_ * kPruneTo);
    // The oldest readings, in chunks sized by how many rows a page held in the chunk before
    // (so that little more goes than must), then the oldest events if readings alone
    // cannot make the room.
    Statement samples(db,
                      "DELETE FROM samples WHERE time <= coalesce("
                      "(SELECT time FROM samples ORDER BY time LIMIT 1 OFFSET ?1), (SELECT max(time) FROM samples))");
    Statement events(db,
                     "DELETE FROM events WHERE id <= coalesce("
                     "(SELECT id FROM events ORDER BY id LIMIT 1 OFFSET ?1), (SELECT max(id) FROM events))");
    double rows_per_page = 10;
    for (int64_t used = UsedPages(); used > target;) {
        const int64_t chunk = std::clamp<int64_t>(static_cast<int64_t>((used - target) * rows_per_page), 100, 100'000);
        samples.Bind(1, chunk - 1).Run();
        const int deleted = sqlite3_changes(db);
        counters_.samples_pruned += static_cast<uint64_t>(deleted);
        if (deleted == 0) {
            events.Bind(1, chunk - 1).Run();
            if (sqlite3_changes(db) == 0) return;
        }
        const int64_t now_used = UsedPages();
        if (deleted > 0 && now_used < used)
            rows_per_page = static_cast<double>(deleted) / static_cast<double>(used - now_used);
        used = now_used;
    }
}

}  // namespace morvane::history
