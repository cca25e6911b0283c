// morvane history as a user runs it, against databases written by the history's writer:
// one written and closed, one still open, one cut short by SIGKILL, an empty one, and
// files that are not a history; as root and as a user without rights to the directory.
// The JSON is checked against docs/morvane-history.schema.json.
#include "cli_fixture.h"
#include "history/events.h"
#include "history/series.h"
#include "history/writer.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace morvane::test;
using namespace morvane::history;

namespace {

// Given as the port to the runs below, which still expect exit code 0, so reading a history must
// not depend on a board that answers.
const std::string kNoPort = "/nonexistent/morvane-port";

// Seconds since the epoch with the fraction kept, the form in which the writer takes its times.
double Now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

// "2027-01-04 09:10:07" in UTC, the time zone the tool runs in here.
std::string Utc(double time) {
    // The cast drops the fraction, so 7.9 seconds prints as 07; the times compared in these tests
    // are whole seconds anyway.
    const auto seconds = static_cast<std::time_t>(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

// Only the three parameters vary between calls. The other readings repeat, so they give a series
// one sample until the board is lost, and temperature2_c is null from the start.
nlohmann::json Status(int input_mv, bool ignition, int capacity) {
    nlohmann::json status = {
        {"system", {{"ignition", ignition}, {"input_voltage_mv", input_mv}, {"input_frequency_hz", 50}}},
        {"battery",
         {{"state_code", 3},
          {"battery_voltage_mv", 12288},
          {"battery_current_ma", -1500},
          {"temperature_c", 25},
          {"capacity_percent", capacity}}},
        {"poe", {{"temperature1_c", 38}, {"temperature2_c", nullptr}, {"total_output_w", 30}}},
    };
    // The "ports" key does not exist yet: operator[] creates it as null and the first push_back
    // turns it into an array. Port n gives n watts.
    for (int port = 0; port < 8; ++port) status["poe"]["ports"].push_back({{"output_w", port}});
    return status;
}

// Each test gets a directory of its own, so that the tests can share names such as history.db.
// Databases are mostly written in this process through Writer and read by the tool in another.
class HistoryCommandTest : public ::testing::Test {
protected:
    // Expected texts come from gmtime_r, so the tool's local time has to be UTC as well or the
    // printed times would differ by the zone's offset.
    static void SetUpTestSuite() { ::setenv("TZ", "UTC", 1); }

    HistoryCommandTest() {
        std::string pattern = testing::TempDir() + "morvane-history-cli-XXXXXX";
        // mkdtemp writes the unique name over the six X, hence the writable data(), and creates
        // the directory with mode 0700, which would shut out the unprivileged runs without the
        // chmod below.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        directory_ = pattern;
        ::chmod(directory_.c_str(), 0755);  // others may look in, as in /var/lib/morvane
    }
    ~HistoryCommandTest() override { std::filesystem::remove_all(directory_); }

    std::string File(const std::string& name) const { return directory_ + "/" + name; }

    // A history of an hour ago: the voltage falling, the ignition going off, an alarm.
    std::string WriteHistory(const std::string& name) {
        const std::string path = File(name);
        WriterSettings settings;
        settings.commit_interval = std::chrono::seconds(0);
        // The writer is destroyed on return, so callers get the path of a closed database. The
        // boot name comes back in the event ids, as in boot-a-1.
        Writer writer(path, settings, "boot-a");
        writer.RecordStatus(Status(12400, true, 87), t0_);
        // Repeats the first status with a later time. It must leave no sample, which is why no
        // expected output mentions t0_ + 2.
        writer.RecordStatus(Status(12400, true, 87), t0_ + 2);
        writer.RecordStatus(Status(11200, true, 86), t0_ + 4);
        writer.RecordEvent({"alarm", "lower_voltage", "system alarm 0x02: lower voltage",
                            R"({"flags": ["lower_voltage"], "value": 2})"},
                           t0_ + 5);
        writer.RecordStatus(Status(11200, false, 86), t0_ + 6);
        writer.RecordEvent({"ignition", "off", "ignition off"}, t0_ + 6);
        // A null status makes the known series unknown from here on. A series that was already
        // unknown, such as poe.temperature2_c, gets no second sample.
        writer.RecordStatus(nlohmann::json(), t0_ + 8);  // the board out of reach
        return path;
    }

    // Validates `output` (history or history_events) with the schema; the checker's report.
    static std::pair<int, std::string> Validate(const std::string& output, const std::string& document) {
        // The name depends on the output alone, so a later call for the same output overwrites the
        // file. The checker has finished with it by then, since pclose waits for it.
        const std::string file = testing::TempDir() + "morvane-history-" + output + ".json";
        std::ofstream(file) << document;
        // The file is checked twice: against the named output, and with an empty name against the
        // schema's root. The single quotes keep the shell from splitting the arguments.
        std::string command = std::string(CHECK_JSON_SCHEMA) + " " + HISTORY_SCHEMA + " '" + output + "=" + file +
                              "' '=" + file + "' 2>&1";
        std::string report;
        // If popen fails, -1 stays. WIFEXITED is false for it, so the caller gets -1, which is
        // neither the 0 of a valid document nor the 1 of a refused one.
        int status = -1;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            while (fgets(buffer, sizeof buffer, pipe)) report += buffer;
            status = pclose(pipe);
        }
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, report};
    }

    // Whole seconds, because the tests pass times as "@" and an integer: an event at 5.4 would
    // fall outside a period cut to end at 5. An hour back lies within the tool's default period
    // but outside the last 30 minutes.
    const double t0_ = std::floor(Now()) - 3600;
    std::string directory_;
};

TEST_F(HistoryCommandTest, PrintsEachSeriesWhenItChangedAndTheEvents) {
    const std::string path = WriteHistory("history.db");
    const Finished finished = RunMorvane({"history", "--database", path, "input_mv", "ignition", "battery.state",
                                          "battery.voltage_mv", "battery.current_ma", "poe.temperature2_c"},
                                         kNoPort);
    ASSERT_EQ(finished.exit_code, 0) << finished.err;
    // The series come in the tool's order, not that of the arguments: PoE temperature 2 was named
    // last but prints before the battery. Volts are rounded to two decimals without trailing
    // zeros, so 12288 mV gives 12.29 V and 12400 mV gives 12.4 V.
    EXPECT_EQ(finished.out,
              "Input voltage\n"
              "  " +
                  Utc(t0_) +
                  "  12.4 V\n"
                  "  " +
                  Utc(t0_ + 4) +
                  "  11.2 V\n"
                  "  " +
                  Utc(t0_ + 8) +
                  "  unknown\n"
                  "Ignition\n"
                  "  " +
                  Utc(t0_) +
                  "  on\n"
                  "  " +
                  Utc(t0_ + 6) +
                  "  off\n"
                  "  " +
                  Utc(t0_ + 8) +
                  "  unknown\n"
                  "PoE temperature 2\n"
                  "  " +
                  Utc(t0_) +
                  "  unknown\n"
                  "Battery state\n"
                  "  " +
                  Utc(t0_) +
                  "  Discharge Now\n"
                  "  " +
                  Utc(t0_ + 8) +
                  "  unknown\n"
                  "Battery voltage\n"
                  "  " +
                  Utc(t0_) +
                  "  12.29 V\n"
                  "  " +
                  Utc(t0_ + 8) +
                  "  unknown\n"
                  "Battery current\n"
                  "  " +
                  Utc(t0_) +
                  "  -1500 mA\n"
                  "  " +
                  Utc(t0_ + 8) + "  unknown\n");
    const Finished events = RunMorvane({"history", "events", "--database", path}, kNoPort);
    ASSERT_EQ(events.exit_code, 0) << events.err;
    EXPECT_EQ(events.out, Utc(t0_ + 5) + " system alarm 0x02: lower voltage\n" + Utc(t0_ + 6) + " ignition off\n");
}

TEST_F(HistoryCommandTest, PrintsThePeriodAskedFor) {
    const std::string path = WriteHistory("history.db");
    // The cast to an integer matters: std::to_string of a double would add six decimals.
    const std::string from = "@" + std::to_string(static_cast<long long>(t0_ + 3));
    const std::string to = "@" + std::to_string(static_cast<long long>(t0_ + 5));
    const Finished middle =
        RunMorvane({"history", "--database", path, "--from", from, "--to", to, "input_mv"}, kNoPort);
    ASSERT_EQ(middle.exit_code, 0) << middle.err;
    // The value the series had as the period began, then its change.
    EXPECT_EQ(middle.out, "Input voltage\n  " + Utc(t0_) + "  12.4 V\n  " + Utc(t0_ + 4) + "  11.2 V\n");
    // The end of the period is included: the alarm at exactly t0_ + 5 is printed, the ignition
    // event at t0_ + 6 is not.
    const Finished events = RunMorvane({"history", "events", "--database", path, "--from", from, "--to", to}, kNoPort);
    EXPECT_EQ(events.out, Utc(t0_ + 5) + " system alarm 0x02: lower voltage\n");
    // The last 30 minutes hold nothing of an hour ago.
    const Finished recent = RunMorvane({"history", "--database", path, "--since", "30min"}, kNoPort);
    // A period without readings is an answer, not a failure. The series have been unknown since
    // t0_ + 8, and that state is not carried into the period as a reading.
    ASSERT_EQ(recent.exit_code, 0) << recent.err;
    EXPECT_TRUE(recent.out.starts_with("No readings from ")) << recent.out;
    const Finished quiet = RunMorvane({"history", "events", "--database", path, "--since", "30min"}, kNoPort);
    EXPECT_TRUE(quiet.out.starts_with("No events from ")) << quiet.out;
    // A time in another zone, and a date alone.
    const Finished dated = RunMorvane({"history", "--database", path, "--from", Utc(t0_).substr(0, 10), "--to",
                                       Utc(t0_ + 4).replace(10, 1, "T") + "+00:00", "ignition"},
                                      kNoPort);
    EXPECT_EQ(dated.out, "Ignition\n  " + Utc(t0_) + "  on\n") << dated.err;
}

TEST_F(HistoryCommandTest, ItsJsonIsValidAgainstTheSchema) {
    const std::string path = WriteHistory("history.db");
    const Finished samples = RunMorvane({"history", "--database", path, "--json"}, kNoPort);
    ASSERT_EQ(samples.exit_code, 0) << samples.err;
    const auto [status, report] = Validate("history", samples.out);
    EXPECT_EQ(status, 0) << report << samples.out;
    const nlohmann::json document = nlohmann::json::parse(samples.out);
    // With no series named, the tool gives all of them, including the one that only ever was
    // unknown.
    EXPECT_EQ(document["series"].size(), kSeries.size());
    EXPECT_EQ(document["series"][0]["series"], "input_mv");
    // JSON keeps the stored unit, millivolts, where the text shows 11.2 V. Sample 0 is 12400 at
    // t0_, and the repeat at t0_ + 2 takes no index.
    EXPECT_EQ(document["series"][0]["samples"][1]["value"], 11200);
    EXPECT_EQ(document["series"][2]["samples"][1]["value"], false);

    // Here --json stands before the command, where the run above had it at the end; both places
    // must work.
    const Finished events = RunMorvane({"--json", "history", "events", "--database", path}, kNoPort);
    ASSERT_EQ(events.exit_code, 0) << events.err;
    const auto [events_status, events_report] = Validate("history_events", events.out);
    EXPECT_EQ(events_status, 0) << events_report << events.out;
    const nlohmann::json alarm = nlohmann::json::parse(events.out)["events"][0];
    // The id joins the boot name and the event's sequence number within that boot; the alarm was
    // the first event.
    EXPECT_EQ(alarm["event_id"], "boot-a-1");
    EXPECT_EQ(alarm["kind"], "alarm");
    // The writer was handed the data as JSON text; it must come out as a nested object, not as a
    // quoted string.
    EXPECT_EQ(alarm["data"]["flags"][0], "lower_voltage");

    // Empty outputs are valid too; what the schema does not describe is not.
    const std::string empty = R"({"database": "/x", "from": "2027-01-04T09:00:00.000+00:00",
                                  "to": "2027-01-04T10:00:00.000+00:00", )";
    EXPECT_EQ(Validate("history", empty + R"("series": []})").first, 0);
    EXPECT_EQ(Validate("history_events", empty + R"("events": []})").first, 0);
    // One fault in each: a number for the ignition's boolean, a series name that is not known, a
    // time ending in Z instead of a numeric offset, and an unknown kind of event.
    const std::pair<std::string, std::string> wrong[] = {
        {"history", empty + R"("series": [{"series": "ignition", "label": "Ignition", "unit": null,
                                "samples": [{"time": "2027-01-04T09:00:00.000+00:00", "value": 1}]}]})"},
        {"history", empty + R"("series": [{"series": "input_v", "label": "Input", "unit": "V",
                                "samples": [{"time": "2027-01-04T09:00:00.000+00:00", "value": 1}]}]})"},
        {"history_events", empty + R"("events": [{"event_id": "b-1", "id": 1, "time": "2027-01-04T09:00:00.000Z",
                                "boot_id": "b", "seq": 1, "kind": "alarm", "name": "x", "text": "", "data": {}}]})"},
        {"history_events", empty + R"("events": [{"event_id": "b-1", "id": 1, "time": "2027-01-04T09:00:00.000+00:00",
                                "boot_id": "b", "seq": 1, "kind": "door", "name": "x", "text": "", "data": {}}]})"},
    };
    // Exactly 1 is expected, so that a checker that could not be run, reported as -1, does not
    // pass for a refusal.
    for (const auto& [output, document] : wrong) EXPECT_EQ(Validate(output, document).first, 1) << document;
}

TEST_F(HistoryCommandTest, TheSchemaNamesTheSeriesAndKindsTheHistoryKeeps) {
    std::ifstream file(HISTORY_SCHEMA);
    const nlohmann::json schema = nlohmann::json::parse(file);
    const nlohmann::json& outputs = schema["$defs"]["outputs"];
    std::vector<std::string> series;
    for (const Series& known : kSeries) series.emplace_back(known.name);
    // JSON arrays compare in order, so a series added to kSeries must enter the schema's enum at
    // the same position. The same holds for the event kinds below.
    EXPECT_EQ(outputs["history"]["properties"]["series"]["items"]["properties"]["series"]["enum"], series);
    std::vector<std::string> kinds(kEventKinds.begin(), kEventKinds.end());
    EXPECT_EQ(outputs["history_events"]["properties"]["events"]["items"]["properties"]["kind"]["enum"], kinds);
}

TEST_F(HistoryCommandTest, ReadsAnEmptyHistory) {
    const std::string path = File("history.db");
    { Writer writer(path, WriterSettings{}, "boot-a"); }
    const Finished text = RunMorvane({"history", "--database", path}, kNoPort);
    ASSERT_EQ(text.exit_code, 0) << text.err;
    EXPECT_TRUE(text.out.starts_with("No readings from ")) << text.out;
    const Finished events = RunMorvane({"history", "events", "--database", path}, kNoPort);
    EXPECT_TRUE(events.out.starts_with("No events from ")) << events.out;
    const Finished json = RunMorvane({"history", "--database", path, "--json"}, kNoPort);
    // Series without samples are left out altogether, rather than listed with an empty array.
    EXPECT_EQ(nlohmann::json::parse(json.out)["series"], nlohmann::json::array());
    EXPECT_EQ(Validate("history", json.out).first, 0);
}

// A writer killed in the middle of its writes leaves its log and its index beside the
// file; the tool reads all that was committed, also as a user who may write neither.
TEST_F(HistoryCommandTest, ReadsAHistoryCutShortByKill) {
    const std::string path = File("history.db");
    // The writer has to be a process of its own: SIGKILL ends it without running a destructor, so
    // nothing closes the database.
    auto writer = MorvaneProcess::Command({HISTORY_WRITER_PROCESS, path, "0", "boot-k"}, kNoPort);
    // Only lines that report a commit count, so at least 20 commits are done before the kill.
    for (int commits = 0; commits < 20;) {
        const std::optional<std::string> line = writer->ReadLine(std::chrono::seconds(10));
        ASSERT_TRUE(line) << writer->Wait().err;
        if (line->starts_with("committed ")) ++commits;
    }
    writer->Signal(SIGKILL);
    EXPECT_EQ(writer->Wait().exit_code, 128 + SIGKILL);
    // SQLite removes the log when the last connection closes cleanly, so its presence shows that
    // the kill left the state this test is about.
    ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
    for (const bool unprivileged : {false, true}) {
        SCOPED_TRACE(unprivileged ? "as nobody" : "as root");
        const auto run = unprivileged ? RunMorvaneUnprivileged : RunMorvane;
        const Finished samples = run({"history", "--database", path, "--json", "input_mv"}, kNoPort);
        ASSERT_EQ(samples.exit_code, 0) << samples.err;
        // A lower bound, since the writer may commit more between the line read last and the
        // signal.
        EXPECT_GE(nlohmann::json::parse(samples.out)["series"][0]["samples"].size(), 10u);
        const Finished events = run({"history", "events", "--database", path}, kNoPort);
        ASSERT_EQ(events.exit_code, 0) << events.err;
        EXPECT_NE(events.out.find(" system alarm 0x02: lower voltage\n"), std::string::npos) << events.out;
    }
}

// Everyone may read the history (it holds what the daemon's read-only socket tells every
// user): closed, in rollback mode, and while the agent writes it, in WAL mode.
TEST_F(HistoryCommandTest, AnyUserReadsTheHistoryWhileItIsWrittenAndAfter) {
    const std::string path = WriteHistory("history.db");
    const Finished closed = RunMorvaneUnprivileged({"history", "events", "--database", path}, kNoPort);
    EXPECT_EQ(closed.exit_code, 0) << closed.err;
    EXPECT_NE(closed.out.find("ignition off"), std::string::npos);
    {
        Writer writer(path, WriterSettings{}, "boot-a");
        // The event must be readable once RecordEvent has returned, with the writer still open and
        // its settings at their defaults.
        writer.RecordEvent({"key", "sleep", "sleep key"}, Now());
        const Finished open = RunMorvaneUnprivileged({"history", "events", "--database", path}, kNoPort);
        EXPECT_EQ(open.exit_code, 0) << open.err;
        EXPECT_NE(open.out.find(" sleep key\n"), std::string::npos) << open.out;
    }
    // A file its owner closed to others says so.
    ::chmod(path.c_str(), 0600);
    // Mode 0600 still lets the owner read. Only when root owns the file is the unprivileged run
    // certain to be someone else.
    if (::geteuid() == 0) {
        const Finished refused = RunMorvaneUnprivileged({"history", "--database", path}, kNoPort);
        EXPECT_EQ(refused.exit_code, 7);
        EXPECT_EQ(refused.err, "morvane: history: " + path + ": cannot be read: Permission denied\n");
    }
}

TEST_F(HistoryCommandTest, SaysWhatIsWrongWithAFileThatIsNotAHistory) {
    std::ofstream(File("notes.txt")) << "the van died overnight\n";
    // SQLite takes a file of zero bytes for a database without tables, hence a different message
    // from that for the text file.
    std::ofstream(File("empty"));
    const std::pair<std::string, std::string> cases[] = {
        {"notes.txt", "is not a database (not a history of the board)"},
        {"empty", "is not a history of the board (no tables of morvane-agent's)"},
        {"missing.db", "no such file (morvane-agent has recorded no history there)"},
    };
    for (const auto& [name, message] : cases) {
        // The empty string stands for plain "history", with no subcommand added, so both forms
        // must give the same message.
        for (const char* command : {"", "events"}) {
            std::vector<std::string> args{"history"};
            if (*command) args.emplace_back(command);
            args.insert(args.end(), {"--database", File(name)});
            const Finished finished = RunMorvane(args, kNoPort);
            EXPECT_EQ(finished.exit_code, 7) << name;
            EXPECT_EQ(finished.err, "morvane: history: " + File(name) + ": " + message + "\n");
            EXPECT_EQ(finished.out, "");
        }
    }
    // Reading must not turn the empty file into a database by writing a header or tables to it.
    EXPECT_EQ(std::filesystem::file_size(File("empty")), 0u);
}

TEST_F(HistoryCommandTest, RefusesAPeriodOrASeriesItCannotRead) {
    // The spans fail for being too short, for lacking a unit and for exceeding 366 days. No
    // database is named, so the arguments must be refused whether or not a history exists.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--since", "0s"}, "--since: must be a span of time from 1s to 366d, such as 90s, 30min, 24h or 7d (got 0s)"},
        {{"--since", "24"}, "--since: must be a span of time from 1s to 366d, such as 90s, 30min, 24h or 7d (got 24)"},
        {{"--since", "400d"},
         "--since: must be a span of time from 1s to 366d, such as 90s, 30min, 24h or 7d (got 400d)"},
        {{"--since", "1h", "--from", "2027-01-04"}, "--since: give --since or --from and --to, not both"},
        {{"--from", "yesterday"},
         "--from: must be a time such as 2027-01-04, \"2027-01-04 09:30\", 2027-01-04T09:30:00+01:00 or "
         "@1767520000 (got yesterday)"},
        {{"--from", "2027-01-04T10:00", "--to", "2027-01-04T09:00"}, "--from: must come before --to"},
        {{"inputmv"}, "SERIES: must be one of input_mv"},
    };
    for (const auto& [args, message] : cases) {
        std::vector<std::string> line{"history"};
        line.insert(line.end(), args.begin(), args.end());
        const Finished finished = RunMorvane(line, kNoPort);
        // Wrong arguments exit with 2, unlike a file that cannot be read as a history, which gives
        // 7.
        EXPECT_EQ(finished.exit_code, 2) << message;
        // Only the start is compared, because the message for an unknown series goes on after
        // input_mv with the other names.
        EXPECT_TRUE(finished.err.starts_with("morvane history: " + message)) << finished.err;
    }
}

}  // namespace
