// A writer killed with SIGKILL in the middle of its writes, again and again: the file is
// whole (PRAGMA integrity_check), everything it had reported committed is there, and the
// next writer carries on with it.
#include "history/reader.h"
#include "history/writer.h"
#include "history_fixture.h"
#include "morvane_process.h"

#include <csignal>
#include <random>
#include <sstream>
#include <thread>

using namespace morvane::history;
using namespace morvane::test;
using namespace std::chrono_literals;

namespace {

struct Committed {
    uint64_t samples = 0;
    uint64_t events = 0;
};

// Runs a writer until it has committed `commits` times, plus a moment, and kills it.
Committed RunAndKill(const std::string& path, int commit_sec, const std::string& boot_id, int commits,
                     std::chrono::microseconds extra) {
    auto writer = MorvaneProcess::Command({HISTORY_WRITER_PROCESS, path, std::to_string(commit_sec), boot_id},
                                          "/nonexistent/morvane-port");
    Committed committed;
    for (int seen = 0; seen < commits;) {
        const std::optional<std::string> line = writer->ReadLine(10s);
        if (!line) {
            ADD_FAILURE() << "the writer stopped: " << writer->Wait().err;
            return committed;
        }
        std::istringstream words(*line);
        std::string word;
        if (words >> word >> committed.samples >> committed.events && word == "committed") ++seen;
    }
    std::this_thread::sleep_for(extra);
    writer->Signal(SIGKILL);
    const Finished finished = writer->Wait();
    EXPECT_EQ(finished.exit_code, 128 + SIGKILL) << finished.err;
    return committed;
}

TEST(HistoryKilledWriterTest, AFileCutShortByKillIsWholeAndHoldsEveryCommit) {
    HistoryDirectory directory;
    const std::string path = directory.File("history.db");
    std::mt19937 random(38);
    Committed total;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Every poll committed (0) or batches of a second; killed at a moment of its writes.
        const Committed committed = RunAndKill(path, round % 2, "boot-" + std::to_string(round / 2), 5 + round,
                                               std::chrono::microseconds(random() % 3000));
        total.samples += committed.samples;
        total.events += committed.events;
        // Read-only, as another user would, with the writer's log still beside the file.
        EXPECT_EQ(QueryText(path, "PRAGMA integrity_check"), "ok");
        EXPECT_GE(QueryNumber(path, "SELECT count(*) FROM events"), static_cast<long long>(total.events));
        const long long samples = QueryNumber(path, "SELECT count(*) FROM samples");
        // Marked unknown at no close: the samples are those written, never fewer.
        EXPECT_GE(samples, static_cast<long long>(total.samples));
        total.samples = static_cast<uint64_t>(samples);
        total.events = static_cast<uint64_t>(QueryNumber(path, "SELECT count(*) FROM events"));
    }
    // Each boot's events numbered from 1 without a gap or a repeat, across the kills.
    const Reader reader(path);
    const std::vector<Event> events = reader.EventsAfter(0, 1'000'000);
    ASSERT_EQ(events.size(), total.events);
    std::map<std::string, int64_t> last_seq;
    for (const Event& event : events) {
        EXPECT_EQ(event.seq, last_seq[event.boot_id] + 1) << event.event_id();
        last_seq[event.boot_id] = event.seq;
    }
    EXPECT_EQ(last_seq.size(), 3u);
    // The next writer opens it as it is, with nothing put aside.
    Writer writer(path, WriterSettings{}, "boot-1");
    EXPECT_TRUE(writer.notices().empty());
    EXPECT_EQ(writer.RecordEvent({"key", "sleep", "sleep key"}, 0), "boot-1-" + std::to_string(last_seq["boot-1"] + 1));
}

}  // namespace
