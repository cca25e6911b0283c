// The writer and the reader of the history in one process: what is written (changes,
// not repeats), when it is committed, events and their ids, pruning by age and by size,
// files that are not histories, and what a reader makes of each.
#include "history/history_error.h"
#include "history/reader.h"
#include "history/writer.h"
#include "history_fixture.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <sys/stat.h>

using namespace morvane::history;
using namespace morvane::test;

namespace {

// Drives Writer with made-up poll times and checks the outcome through Reader, through plain SQL
// on the file, or through the writer's counters and notices. Readings come from Voltage for a
// single series, or from Status and ReadingsOf for the whole set. Times are seconds since the
// epoch, mostly set back from Now so that the polls lie in the past. Where a writer stands in an
// inner block, its end matters: closing commits what still waits and adds a last sample without a
// value. Checks made while a writer is open see just what has been committed by then.
double Now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

// The 900 s default is longer than most tests' polls stay unchanged, so repeats stay out of the
// counts unless a test sets its own interval.
WriterSettings Settings(int commit_sec, int sample_sec = 900) {
    WriterSettings settings;
    settings.commit_interval = std::chrono::seconds(commit_sec);
    settings.sample_interval = std::chrono::seconds(sample_sec);
    return settings;
}

// One poll of a single series; nullopt stands for a poll in which the value was not given.
std::vector<Reading> Voltage(std::optional<double> millivolts) { return {{"input_mv", millivolts}}; }

// Returns an empty list both when the series is missing from the answer and when it has no
// samples. The first sample may be older than from, since the reader also hands over the value the
// series had at that moment.
std::vector<Sample> SamplesOf(const Reader& reader, const std::string& series, double from, double to) {
    for (SeriesSamples& found : reader.Samples(from, to, {series})) {
        if (found.series == series) return found.samples;
    }
    return {};
}

// A status object as `morvane --json status` prints it, with the members the history reads.
nlohmann::ordered_json Status(int input_mv) {
    nlohmann::ordered_json status = {
        {"system", {{"ignition", true}, {"input_voltage_mv", input_mv}, {"input_frequency_hz", 0}}},
        {"battery",
         {{"state", "Charge Now"},
          {"state_code", 2},
          {"battery_voltage_mv", 12288},
          {"battery_current_ma", -1500},
          {"temperature_c", 25},
          {"capacity_percent", 87}}},
        {"poe", {{"temperature1_c", 38}, {"temperature2_c", nullptr}, {"total_output_w", 30}}},
    };
    // The list does not exist yet: indexing creates a null member and push_back turns it into an
    // array. Each port's output equals its index from 0, so port 1 gives 0 W and port 8 gives 7 W,
    // and a mix-up of ports shows.
    for (int port = 0; port < 8; ++port) status["poe"]["ports"].push_back({{"output_w", port}});
    return status;
}

// The interval runs from the last written sample, not from the last reading. The null at 6 is
// written and the one at 8 is not; at 67 the gap is 61 s from the former but 59 s from the latter,
// and the value is written.
TEST(HistoryWriterTest, WritesAValueWhenItChangesAndAgainOnlyAfterTheSampleInterval) {
    HistoryDirectory directory;
    const double t0 = Now() - 1000;
    struct Step {
        double at;
        std::optional<double> value;
        bool written;
    };
    const Step steps[] = {
        {0, 12400, true},          // the first reading
        {2, 12400, false},         // unchanged
        {4, 12500, true},          // changed
        {6, std::nullopt, true},   // not given: a change too
        {8, std::nullopt, false},  // still not given
        {67, std::nullopt, true},  // unchanged, but the sample interval has passed
        {69, 12500, true},         // given again
        {128, 12500, false},       // 59 s unchanged
        {129, 12500, true},        // 60 s
        {-200, 12500, true},       // the clock set back: written again
    };
    {
        Writer writer(directory.File("history.db"), Settings(0, 60), "boot-a");
        // The steps go in as listed, so the reading at -200 comes last and the writer sees time
        // run backwards after 129.
        for (const Step& step : steps) writer.RecordReadings(Voltage(step.value), t0 + step.at);
    }
    const Reader reader(directory.File("history.db"));
    // The period starts before the step at -200 and ends about 1000 s ahead of the clock, so the
    // sample added on closing falls inside it too.
    const std::vector<Sample> samples = SamplesOf(reader, "input_mv", t0 - 300, t0 + 2000);
    std::vector<std::pair<double, std::optional<double>>> expected;
    for (const Step& step : steps) {
        if (step.written) expected.emplace_back(step.at, step.value);
    }
    // The reader returns samples by time, not in the order they were recorded, so the step at -200
    // has to move to the front.
    std::sort(expected.begin(), expected.end());
    // Guards the indexing below: with fewer samples than expected the loop would read past the
    // end.
    ASSERT_GE(samples.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        // Seconds since the epoch are too large for a double to hold such fractions exactly, so
        // the difference is compared to within a millisecond.
        EXPECT_NEAR(samples[i].time - t0, expected[i].first, 1e-3);
        EXPECT_EQ(samples[i].value, expected[i].second);
    }
    // Closing the writer marked the value as no longer known.
    ASSERT_EQ(samples.size(), expected.size() + 1);
    EXPECT_EQ(samples.back().value, std::nullopt);
    // The last reading recorded was at t0 - 200, so the closing mark cannot have taken its time
    // from that poll.
    EXPECT_GE(samples.back().time, t0);
}

// Follows the commit counter and the row count together: 1 commit and 1 row, then 2 and 3 once the
// event takes the two waiting readings along, then a third commit when the interval has run out.
TEST(HistoryWriterTest, ReadingsWaitForTheCommitIntervalAndEventsAreCommittedAtOnce) {
    HistoryDirectory directory;
    const std::string path = directory.File("history.db");
    const double t0 = Now();
    Writer writer(path, Settings(60), "boot-a");
    writer.RecordReadings(Voltage(12400), t0);  // the first poll is committed at once
    writer.RecordReadings(Voltage(12300), t0 + 10);
    writer.RecordReadings(Voltage(12200), t0 + 20);
    EXPECT_EQ(writer.counters().commits, 1u);
    // The query reads the file apart from the writer, so the readings at 10 and 20 s, still
    // uncommitted, are not counted.
    EXPECT_EQ(QueryNumber(path, "SELECT count(*) FROM samples"), 1);

    // An event goes in at once, with the readings that waited before it.
    const std::string id = writer.RecordEvent(
        {"alarm", "lower_voltage", "system alarm 0x02: lower voltage", R"({"flags": ["lower_voltage"], "value": 2})"},
        t0 + 21);
    EXPECT_EQ(id, "boot-a-1");
    EXPECT_EQ(writer.counters().commits, 2u);
    EXPECT_EQ(QueryNumber(path, "SELECT count(*) FROM samples"), 3);
    // Opened beside the live writer and used again at the end, where it must also see rows
    // committed after it was opened.
    const Reader reader(path);
    const std::vector<Event> events = reader.Events(t0, t0 + 100);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, "alarm");
    EXPECT_EQ(events[0].name, "lower_voltage");
    EXPECT_EQ(events[0].text, "system alarm 0x02: lower voltage");
    // The details are parsed, not compared as text, so spacing and member order do not matter.
    EXPECT_EQ(nlohmann::json::parse(events[0].data)["value"], 2);
    EXPECT_EQ(events[0].event_id(), "boot-a-1");

    // The interval counts from the event's commit.
    writer.RecordReadings(Voltage(12100), t0 + 60);
    // 60 s after the first commit but 39 s after the event's, so this reading waits; the one at 81
    // s completes the 60 s counted from 21.
    EXPECT_EQ(writer.counters().commits, 2u);
    writer.RecordReadings(Voltage(12000), t0 + 81);
    EXPECT_EQ(writer.counters().commits, 3u);
    // Five different voltages give five samples. The writer is still open, so there is no closing
    // mark among them.
    EXPECT_EQ(SamplesOf(reader, "input_mv", t0, t0 + 100).size(), 5u);
}

TEST(HistoryWriterTest, EventIdsCountWithinABootAcrossRestartsOfTheAgent) {
    HistoryDirectory directory;
    const std::string path = directory.File("history.db");
    const double t0 = Now();
    // The details are left at their default, which must therefore be a valid object: an empty
    // string is refused.
    const NewEvent key{"key", "sleep", "sleep key"};
    {
        Writer writer(path, Settings(60), "boot-a");
        EXPECT_EQ(writer.RecordEvent(key, t0), "boot-a-1");
        EXPECT_EQ(writer.RecordEvent(key, t0 + 1), "boot-a-2");
    }
    {
        // The same boot name on an existing file: the count has to be taken up from the stored
        // events, or the id boot-a-1 would be given twice.
        Writer writer(path, Settings(60), "boot-a");
        EXPECT_EQ(writer.RecordEvent(key, t0 + 2), "boot-a-3");
    }
    Writer writer(path, Settings(60), "boot-b");
    EXPECT_EQ(writer.RecordEvent(key, t0 + 3), "boot-b-1");
    // The 2 is the row's own number, not the count inside the event id. It skips the first two
    // events of this new file and leaves one from each boot.
    const std::vector<Event> events = Reader(path).EventsAfter(2, 10);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event_id(), "boot-a-3");
    EXPECT_EQ(events[1].event_id(), "boot-b-1");
    // The count in the event id starts again with a boot, so boot-b-1 comes after boot-a-3; the
    // row number is what keeps the order across boots.
    EXPECT_GT(events[1].id, events[0].id);
}

TEST(HistoryWriterTest, RefusesEventsOfNoKindOrWithoutDetailsAsAnObject) {
    HistoryDirectory directory;
    const std::string path = directory.File("history.db");
    Writer writer(path, Settings(60), "boot-a");
    // The rows differ from an acceptable event in one respect each, so a refusal can be put down
    // to that respect.
    const NewEvent wrong[] = {
        {"door", "open", "door open"},         // no such kind
        {"key", "", "sleep key"},              // no name
        {"key", "sleep", "sleep key", "[1]"},  // details not an object
        {"key", "sleep", "sleep key", "{1:"},  // not JSON
        {"key", "sleep", "sleep key", ""},     // nothing
    };
    for (const NewEvent& event : wrong) {
        SCOPED_TRACE(std::string(event.kind) + " " + std::string(event.name) + " " + std::string(event.data));
        EXPECT_THROW(writer.RecordEvent(event, Now()), HistoryError);
    }
    // One writer takes all five refusals; it must leave no row behind and stay usable for the
    // event that follows.
    EXPECT_EQ(QueryNumber(path, "SELECT count(*) FROM events"), 0);
    // The ids go on from where they were.
    EXPECT_EQ(writer.RecordEvent({"ignition", "off", "ignition off"}, Now()), "boot-a-1");
}

TEST(HistoryWriterTest, TakesEverySeriesFromTheStatusObject) {
    const std::vector<Reading> readings = ReadingsOf(Status(12400));
    ASSERT_EQ(readings.size(), kSeries.size());
    // A series that is missing is reported as a failure here, because the nullopt returned for it
    // would otherwise look like a reading that was not given.
    const auto value = [&readings](std::string_view series) {
        for (const Reading& reading : readings) {
            if (reading.series == series) return reading.value;
        }
        ADD_FAILURE() << series;
        return std::optional<double>();
    };
    EXPECT_EQ(value("input_mv"), 12400);
    EXPECT_EQ(value("input_hz"), 0);
    EXPECT_EQ(value("ignition"), 1);
    EXPECT_EQ(value("poe.total_w"), 30);
    EXPECT_EQ(value("poe.port1_w"), 0);
    EXPECT_EQ(value("poe.port8_w"), 7);
    EXPECT_EQ(value("poe.temperature1_c"), 38);
    EXPECT_EQ(value("poe.temperature2_c"), std::nullopt);  // a failed reading
    EXPECT_EQ(value("battery.state"), 2);
    EXPECT_EQ(value("battery.voltage_mv"), 12288);
    EXPECT_EQ(value("battery.current_ma"), -1500);
    EXPECT_EQ(value("battery.capacity_percent"), 87);
    EXPECT_EQ(value("battery.temperature_c"), 25);
    // The battery module absent, the board out of reach.
    nlohmann::json without_battery = Status(12400);
    without_battery["battery"] = nullptr;
    // The indexes follow the order of the readings, so a series added ahead of these positions
    // would move the checks to another series.
    EXPECT_EQ(ReadingsOf(without_battery)[14].value, std::nullopt);
    EXPECT_EQ(ReadingsOf(without_battery)[0].value, 12400);
    // A null status must still give readings without values and not throw, so that an unreachable
    // board is recorded as unknown.
    for (const Reading& reading : ReadingsOf(nlohmann::json())) EXPECT_EQ(reading.value, std::nullopt);
}

// The sample at t0 must serve a period that begins at t0 + 600, because the unchanged poll at 500
// left no row of its own.
TEST(HistoryWriterTest, ReadersGetTheValueASeriesHadAsTheirPeriodBegan) {
    HistoryDirectory directory;
    const std::string path = directory.File("history.db");
    const double t0 = Now() - 5000;
    {
        Writer writer(path, Settings(0, 900), "boot-a");
        writer.RecordStatus(Status(12400), t0);
        writer.RecordStatus(Status(12400), t0 + 500);  // unchanged: not written
        writer.RecordStatus(Status(12300), t0 + 1000);
    }
    const Reader reader(path);
    const std::vector<Sample> from_the_middle = SamplesOf(reader, "input_mv", t0 + 600, t0 + 1200);
    ASSERT_EQ(from_the_middle.size(), 2u);
    // The carried-in sample keeps the time at which it was written; it is not moved to the start
    // of the period.
    EXPECT_NEAR(from_the_middle[0].time, t0, 1e-3);
    EXPECT_EQ(from_the_middle[0].value, 12400);
    EXPECT_EQ(from_the_middle[1].value, 12300);
    // Not from further back than the writer's sample interval (and a poll's lateness).
    EXPECT_EQ(SamplesOf(reader, "input_mv", t0 + 2500, t0 + 2600).size(), 0u);
    // Every series, in the order they are listed, or those asked for.
    const std::vector<SeriesSamples> all = reader.Samples(t0, t0 + 1200);
    ASSERT_EQ(all.size(), kSeries.size());
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].series, kSeries[i].name);
    // Naming series narrows the answer to one entry for each name; without names, as above, the
    // answer covers the full list.
    EXPECT_EQ(reader.Samples(t0, t0 + 1200, {"ignition", "poe.port3_w"}).size(), 2u);
}

TEST(HistoryWriterTest, PrunesWhatIsOlderThanTheDaysKept) {
    HistoryDirectory directory;
    const std::string path = directory.File("history.db");
    const double now = Now();
    WriterSettings settings = Settings(0);
    settings.keep_days = 1;
    Writer writer(path, settings, "boot-a");
    // Three days is past the one-day limit whether it is counted from the clock or from the later
    // poll, half a day old; that later poll is within it either way.
    writer.RecordReadings(Voltage(12400), now - 3 * 86400);
    writer.RecordEvent({"key", "sleep", "sleep key"}, now - 3 * 86400);
    writer.RecordReadings(Voltage(12300), now - 0.5 * 86400);
    writer.RecordEvent({"key", "sleep", "sleep key"}, now - 0.5 * 86400);
    EXPECT_EQ(QueryNumber(path, "SELECT count(*) FROM samples"), 1);
    EXPECT_EQ(QueryNumber(path, "SELECT count(*) FROM events"), 1);
    // The value is stored as a floating-point number, which SQLite prints with a decimal point
    // even when it is whole.
    EXPECT_EQ(QueryText(path, "SELECT value FROM samples"), "12300.0");
}

TEST(HistoryWriterTest, KeepsTheFileAndItsLogWithinTheBoundByDroppingTheOldestReadings) {
    HistoryDirectory directory;
    const std::string path = directory.File("history.db");
    WriterSettings settings = Settings(60);
    settings.max_megabytes = 1;
    // 8000 polls one second apart end 12000 s before now, so none lies in the future.
    const double t0 = Now() - 20000;
    Writer writer(path, settings, "boot-a");
    writer.RecordEvent({"key", "sleep", "sleep key"}, t0);
    // Every series changing at every poll: far more than a megabyte.
    constexpr int kPolls = 8000;
    for (int poll = 0; poll < kPolls; ++poll) {
        std::vector<Reading> readings = ReadingsOf(Status(12000 + poll));
        // Without this just the input voltage would change from poll to poll, and the other series
        // would add few rows and not fill the file.
        for (Reading& reading : readings) reading.value = poll;
        writer.RecordReadings(readings, t0 + poll);
        // The size is checked during the run as well, since a bound met after the last poll could
        // have been exceeded on the way.
        if (poll % 500 == 0) {
            struct stat file {
            }, log{};
            ASSERT_EQ(::stat(path.c_str(), &file), 0);
            // A missing log counts as zero bytes. The bound of 1 << 20, or 1048576 bytes, applies
            // to the file and its log together.
            if (::stat((path + "-wal").c_str(), &log) != 0) log.st_size = 0;
            ASSERT_LE(file.st_size + log.st_size, 1 << 20)
                << "at poll " << poll << ": " << file.st_size << " + " << log.st_size;
        }
    }
    // Readings may have waited up to a minute; without this commit the reader could miss the last
    // polls, which the check for 7999 needs.
    writer.Commit(t0 + kPolls);
    EXPECT_GT(writer.counters().samples_pruned, 0u);
    EXPECT_GT(writer.counters().samples_written, writer.counters().samples_pruned);
    // The newest are there, the oldest gone; the event too, while readings can make room.
    const Reader reader(path);
    const std::vector<Sample> newest = SamplesOf(reader, "input_mv", t0 + kPolls - 100, t0 + kPolls);
    ASSERT_FALSE(newest.empty());
    EXPECT_EQ(newest.back().value, kPolls - 1);
    EXPECT_TRUE(SamplesOf(reader, "input_mv", t0, t0 + 100).empty());
    // The event is as old as the oldest readings, so its survival shows that pruning by size does
    // not simply go by time.
    EXPECT_EQ(reader.Events(t0, t0 + 1).size(), 1u);
}

TEST(HistoryWriterTest, AFileLargerThanANewBoundIsCutDownWhenOpened) {
    HistoryDirectory directory;
    const std::string path = directory.File("history.db");
    const double t0 = Now() - 20000;
    WriterSettings settings = Settings(60);
    settings.max_megabytes = 4;
    {
        Writer writer(path, settings, "boot-a");
        for (int poll = 0; poll < 8000; ++poll) {
            std::vector<Reading> readings = ReadingsOf(Status(12000));
            for (Reading& reading : readings) reading.value = poll;
            writer.RecordReadings(readings, t0 + poll);
        }
    }
    // Confirms the starting point: the closed file is over 2 MiB, so a bound of 1 MB forces at
    // least half of it to go.
    ASSERT_GT(std::filesystem::file_size(path), 2u << 20);
    settings.max_megabytes = 1;
    // Opening alone must do the cutting, as nothing is recorded through this writer before the
    // size is measured.
    Writer writer(path, settings, "boot-a");
    const auto log = directory.File("history.db-wal");
    // The log is looked for first because file_size throws on a file that does not exist.
    EXPECT_LE(std::filesystem::file_size(path) + (std::filesystem::exists(log) ? std::filesystem::file_size(log) : 0),
              1u << 20);
    EXPECT_EQ(QueryText(path, "PRAGMA integrity_check"), "ok");
    // The newest readings are kept.
    EXPECT_EQ(QueryText(path, "SELECT max(value) FROM samples WHERE series = 'input_mv'"), "7999.0");
}

TEST(HistoryWriterTest, MakesTheFileReadableByEveryoneWhateverTheUmask) {
    HistoryDirectory directory;
    const std::string path = directory.File("history.db");
    // Under this mask a file created with mode 0644 would end up as 0600, so the writer has to set
    // the mode itself. The mask belongs to the whole process, hence the saved value.
    const mode_t umask_before = ::umask(077);
    {
        Writer writer(path, Settings(60), "boot-a");
        // The first poll is committed at once, which brings the log and the shared-memory file
        // into being before their modes are read.
        writer.RecordReadings(Voltage(12400), Now());
        for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
            struct stat status {};
            ASSERT_EQ(::stat(file.c_str(), &status), 0) << file;
            // The mask drops the file-type bits and leaves the permissions: 0644 is read for
            // everyone and write for the owner.
            EXPECT_EQ(status.st_mode & 0777, 0644u) << file;
        }
    }
    ::umask(umask_before);
    // Closed, it is in rollback mode: a reader needs no log beside it.
    EXPECT_EQ(QueryText(path, "PRAGMA journal_mode"), "delete");
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
}

// Files that are not a history: the writer keeps what is damaged aside and begins anew,
// and refuses what may be another program's; the reader says what each is.
TEST(HistoryWriterTest, KeepsAFileThatIsNotADatabaseAsideAndBeginsANewHistory) {
    HistoryDirectory directory;
    const std::string path = directory.File("history.db");
    // The stream is a temporary, so the bytes are flushed and the file closed before the writer
    // opens it.
    std::ofstream(path) << std::string(10000, 'x');
    Writer writer(path, Settings(60), "boot-a");
    ASSERT_EQ(writer.notices().size(), 1u);
    EXPECT_NE(writer.notices()[0].find("is not a database; it was kept as " + path + ".broken-"), std::string::npos)
        << writer.notices()[0];
    const std::string aside = writer.notices()[0].substr(writer.notices()[0].find(path + ".broken-"));
    // The name of the kept file ends at the first space in the notice, if there is one. The
    // unchanged size of 10000 shows that the old content was kept whole.
    EXPECT_EQ(std::filesystem::file_size(aside.substr(0, aside.find(' '))), 10000u);
    writer.RecordEvent({"key", "sleep", "sleep key"}, Now());
    EXPECT_EQ(QueryNumber(path, "SELECT count(*) FROM events"), 1);
}

TEST(HistoryWriterTest, KeepsADamagedHistoryAsideAndBeginsANewOne) {
    HistoryDirectory directory;
    const std::string path = directory.File("history.db");
    {
        Writer writer(path, Settings(3600), "boot-a");
        // A different voltage at each poll makes each one a new row, which spreads the samples
        // over many pages.
        for (int poll = 0; poll < 3000; ++poll) writer.RecordReadings(Voltage(poll), Now() - 3000 + poll);
    }
    ASSERT_GT(std::filesystem::file_size(path), 8 * 4096u);
    {
        // Pages 12 to 14, among the samples, overwritten.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        // SQLite numbers pages from 1, so with pages of 4096 bytes, page 12 starts at 11 * 4096.
        file.seekp(11 * 4096);
        file << std::string(3 * 4096, '\xA5');
    }
    // The period covers the whole history, so the query has to pass through the overwritten pages.
    // The reader reports the damage, while the writer below replaces the file.
    EXPECT_THROW(Reader(path).Samples(0, Now()), HistoryError);
    Writer writer(path, Settings(60), "boot-a");
    ASSERT_EQ(writer.notices().size(), 1u);
    EXPECT_NE(writer.notices()[0].find("is damaged"), std::string::npos) << writer.notices()[0];
    EXPECT_EQ(QueryText(path, "PRAGMA integrity_check"), "ok");
}

TEST(HistoryWriterTest, RefusesAnotherProgramsDatabaseAndALaterVersionsHistory) {
    HistoryDirectory directory;
    const std::string foreign = directory.File("foreign.db");
    // The writer closes at once and leaves a valid, empty history whose version number can then be
    // raised.
    const std::string later = directory.File("later.db");
    { Writer writer(later, Settings(60), "boot-a"); }
    // Both files are changed through plain SQLite and closed again before a writer sees them.
    for (const auto& [path, sql] : {std::pair{foreign, "CREATE TABLE t (x)"},
                                    std::pair{later, "UPDATE meta SET value = '2' WHERE key = 'schema_version'"}}) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const std::pair<std::string, std::string> cases[] = {
        {foreign, "is another program's database, not a history of the board"},
        {later, "was written by a later version of morvane-agent (schema version 2)"},
    };
    for (const auto& [path, message] : cases) {
        try {
            Writer writer(path, Settings(60), "boot-a");
            ADD_FAILURE() << path << " opened";
        } catch (const HistoryError& error) {
            // The whole message is compared, path included, so a refusal for some other reason
            // does not pass.
            EXPECT_EQ(std::string(error.what()), path + ": " + message);
        }
        // A log here would mean that the writer had begun to use the file before finding out whose
        // it was.
        EXPECT_FALSE(std::filesystem::exists(path + "-wal")) << "left as it was";
    }
    EXPECT_EQ(QueryText(foreign, "SELECT name FROM sqlite_schema"), "t");
}

TEST(HistoryWriterTest, TheReaderSaysWhatIsWrongWithAFile) {
    HistoryDirectory directory;
    std::ofstream(directory.File("text")) << "temperatures, as a text\n";
    // SQLite takes a file of no bytes for an empty database, so this one is faulted for its
    // missing tables and not for its format, unlike the text file.
    std::ofstream(directory.File("nothing"));
    {
        sqlite3* db = nullptr;
        sqlite3_open(directory.File("foreign.db").c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE t (x)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const std::pair<std::string, std::string> cases[] = {
        {"missing.db", "no such file (morvane-agent has recorded no history there)"},
        {"", "not a file"},
        {"text", "is not a database (not a history of the board)"},
        {"nothing", "is not a history of the board (no tables of morvane-agent's)"},
        {"foreign.db", "is not a history of the board (no tables of morvane-agent's)"},
    };
    for (const auto& [name, message] : cases) {
        // The empty name stands for the directory itself, the case of a path that exists but is
        // not a file.
        const std::string path = name.empty() ? directory.path() : directory.File(name);
        try {
            Reader reader(path);
            ADD_FAILURE() << path << " opened";
        } catch (const HistoryError& error) {
            EXPECT_EQ(std::string(error.what()), path + ": " + message);
        }
    }
    // Reading wrote nothing: the empty file is still empty.
    EXPECT_EQ(std::filesystem::file_size(directory.File("nothing")), 0u);
}

}  // namespace
