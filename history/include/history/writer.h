// The agent's side of the history: readings after each poll, kept as changes, and events
// as they come.
//
// Readings wait in memory and are committed together, at most once per commit interval,
// so that the flash is written rarely; a value equal to the one last written is written
// again only once the sample interval has passed, so that a parked vehicle costs almost
// nothing. An event is committed at once, with the readings waiting before it. Each commit
// is synced: a power cut loses at most the readings of the last interval, and SQLite's
// write-ahead log keeps the file whole. Old rows go after the days kept, and the oldest
// readings before the file outgrows its bound.
//
// The file is made readable by everyone (mode 0644): it holds what the daemon's
// read-only socket tells any local user. While the writer is open the file is in WAL mode
// and readers read beside it; on close it is left in rollback mode, so that a reader who
// cannot write the directory (to make the WAL's index) can still open it.
#pragma once

#include "history/events.h"
#include "history/series.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::history {

class SqliteDatabase;

struct WriterSettings {
    std::chrono::seconds commit_interval{60};   // [History] CommitSec=
    int keep_days = 14;                         // [History] KeepDays=
    int max_megabytes = 64;                     // [History] MaxMegabytes=, the file and its log together
    std::chrono::seconds sample_interval{900};  // [History] SampleSec=
};

// An event or decision to record.
struct NewEvent {
    std::string_view kind;  // one of kEventKinds
    std::string_view name;
    std::string_view text;
    std::string_view data = "{}";  // a JSON object
};

// What the writer has done, for benchmarks and the agent's own status.
struct WriterCounters {
    uint64_t samples_written = 0;
    uint64_t events_written = 0;
    uint64_t commits = 0;
    uint64_t samples_pruned = 0;
};

// The kernel's boot id, as events carry it.
std::string CurrentBootId();

class Writer {
public:
    // Opens the history at `path`, making it and its tables when they are missing. A file
    // that is not a database, or whose pages are damaged, is renamed aside (notices() says
    // so) and a new one made. Throws HistoryError when the file cannot be made or opened,
    // or is another program's database or a later version's.
    Writer(const std::string& path, const WriterSettings& settings, std::string boot_id = CurrentBootId());
    // Commits what is waiting, marks every series as no longer known and leaves the file in
    // rollback mode. Never throws.
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // One poll's readings at `time` (epoch seconds). Commits when the commit interval has
    // passed since the last commit. Throws HistoryError when a commit fails; the readings
    // stay waiting for the next one.
    void RecordReadings(const std::vector<Reading>& readings, double time);
    // A status object as `morvane --json status` prints it (null when the board could not
    // be read: every series unknown).
    template <class Json>
    void RecordStatus(const Json& status, double time) {
        RecordReadings(ReadingsOf(status), time);
    }

    // Records an event at `time` and commits it at once, with the readings waiting. Returns
    // its event id. Throws HistoryError for an unknown kind, data that is not a JSON object
    // or a failed commit.
    std::string RecordEvent(const NewEvent& event, double time);

    // Commits the readings waiting now (the agent stopping, a test).
    void Commit(double time);

    const std::vector<std::string>& notices() const { return notices_; }
    const WriterCounters& counters() const { return counters_; }
    const std::string& path() const { return path_; }

private:
    struct Last {
        double time;
        std::optional<double> value;
    };
    struct Pending {
        double time;
        std::string series;
        std::optional<double> value;
    };

    void Open();
    void Configure();
    void CommitWith(const NewEvent* event, double time, int64_t seq);
    void WritePending();
    void PruneOld(double now);
    void KeepWithinBound();
    int64_t UsedPages();

    std::string path_;
    WriterSettings settings_;
    std::string boot_id_;
    std::unique_ptr<SqliteDatabase> database_;
    std::vector<std::string> notices_;
    std::map<std::string, Last, std::less<>> last_;
    std::vector<Pending> pending_;
    std::optional<double> last_commit_;
    std::optional<double> last_prune_;
    int64_t seq_ = 0;
    int64_t page_limit_ = 0;  // the most pages the file may have
    int64_t log_pages_ = 0;   // the log is emptied into the file once it holds this many
    int64_t log_frames_ = 0;  // what it held after the last commit
    WriterCounters counters_;
};

}  // namespace morvane::history
