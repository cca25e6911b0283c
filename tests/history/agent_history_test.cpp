// The history as morvane-agent keeps it, through real processes: the simulated board
// behind morvaned, the agent polling it and writing its history, and morvane history
// reading what it wrote; the agent killed with SIGKILL and started again; a clean stop.
// logind is never reached: the system bus is a path where nothing listens, and every
// action is "ignore".
#include "board_simulator.h"
#include "daemon_process.h"
#include "history/history_error.h"
#include "history/reader.h"
#include "history_fixture.h"
#include "morvane_process.h"

#include <csignal>
#include <fstream>
#include <functional>
#include <thread>

using namespace morvane::history;
using namespace morvane::test;
using namespace std::chrono_literals;

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

constexpr const char* kConfig = R"([Board]
PollSec=0.2
[Ignition]
OffAction=ignore
[SleepKey]
Action=ignore
[Alarms]
LowerVoltageAction=ignore
[BatteryModule]
InputLostAction=ignore
LowBatteryAction=ignore
[History]
CommitSec=1
SampleSec=60
)";

class AgentHistoryTest : public ::testing::Test {
protected:
    AgentHistoryTest() : daemon_(MORVANED, board_.port()) {
        std::ofstream(directory_.File("agent.conf")) << kConfig;
        ::setenv("MORVANE_SOCKET", daemon_.socket().c_str(), 1);
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + directory_.File("no-bus")).c_str(), 1);
        ::unsetenv("JOURNAL_STREAM");
    }

    std::unique_ptr<MorvaneProcess> StartAgent() {
        return MorvaneProcess::Command({MORVANE_AGENT, "--config", directory_.File("agent.conf"), "--state-file",
                                        directory_.File("state.json"), "--history", history()},
                                       "/nonexistent/morvane-port");
    }

    std::string history() const { return directory_.File("history.db"); }

    // Waits up to `limit` for `done` to hold of what a reader reads; false when it never did.
    static bool Eventually(const std::string& path, const std::function<bool(const Reader&)>& done,
                           std::chrono::milliseconds limit = 10s) {
        for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
            try {
                if (done(Reader(path))) return true;
            } catch (const HistoryError&) {
                // Not made yet.
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    static std::optional<double> LastValue(const Reader& reader, const std::string& series) {
        const std::vector<SeriesSamples> found = reader.Samples(Now() - 3600, Now() + 60, {series});
        if (found.empty() || found[0].samples.empty()) return std::nullopt;
        return found[0].samples.back().value;
    }

    static std::vector<Event> Alarms(const Reader& reader) {
        std::vector<Event> alarms;
        for (Event& event : reader.Events(Now() - 3600, Now() + 60)) {
            if (event.kind == "alarm" && event.name == "alarm_lower_voltage") alarms.push_back(std::move(event));
        }
        return alarms;
    }

    HistoryDirectory directory_;
    morvane::sim::BoardSimulator board_;
    DaemonProcess daemon_;
};

TEST_F(AgentHistoryTest, TheAgentRecordsReadingsAndEventsThatMorvaneHistoryReads) {
    auto agent = StartAgent();
    ASSERT_TRUE(Eventually(history(), [](const Reader& r) { return LastValue(r, "input_mv") == 12400; }))
        << agent->Wait(1s).err;
    board_.Model([](morvane::sim::BoardModel& m) { m.SetSupplyDecivolts(112); });
    EXPECT_TRUE(Eventually(history(), [](const Reader& r) { return LastValue(r, "input_mv") == 11200; }));
    board_.SendSystemAlarm(0x02);
    // Events are committed at once, not with the next batch.
    EXPECT_TRUE(Eventually(
        history(), [](const Reader& r) { return Alarms(r).size() == 1; }, 2s));

    // [History] reached the writer.
    EXPECT_EQ(QueryText(history(), "SELECT value FROM meta WHERE key = 'sample_sec'"), "60");

    const Finished readings = RunMorvane({"history", "--database", history(), "input_mv", "ignition"}, "/nonexistent");
    ASSERT_EQ(readings.exit_code, 0) << readings.err;
    EXPECT_NE(readings.out.find("Input voltage\n"), std::string::npos) << readings.out;
    EXPECT_NE(readings.out.find("  12.4 V\n"), std::string::npos) << readings.out;
    EXPECT_NE(readings.out.find("  11.2 V\n"), std::string::npos) << readings.out;
    EXPECT_NE(readings.out.find("Ignition\n"), std::string::npos) << readings.out;
    const Finished events = RunMorvane({"history", "events", "--database", history()}, "/nonexistent");
    ASSERT_EQ(events.exit_code, 0) << events.err;
    EXPECT_NE(events.out.find(" Lower voltage\n"), std::string::npos) << events.out;

    // Killed: the file is whole, and any user reads all that was committed.
    agent->Signal(SIGKILL);
    EXPECT_EQ(agent->Wait().exit_code, 128 + SIGKILL);
    EXPECT_EQ(QueryText(history(), "PRAGMA integrity_check"), "ok");
    const Finished after_kill = RunMorvaneUnprivileged({"history", "events", "--database", history()}, "/nonexistent");
    EXPECT_EQ(after_kill.exit_code, 0) << after_kill.err;
    EXPECT_EQ(after_kill.out, events.out);

    // Started again, it carries on with the same file and the same boot's count.
    const std::string first_id = Reader(history()).Events(0, Now() + 60).back().event_id();
    agent = StartAgent();
    board_.Model([](morvane::sim::BoardModel& m) { m.SetSupplyDecivolts(118); });
    ASSERT_TRUE(Eventually(history(), [](const Reader& r) { return LastValue(r, "input_mv") == 11800; }))
        << agent->Wait(1s).err;
    board_.SendSystemAlarm(0x02);
    ASSERT_TRUE(Eventually(
        history(), [](const Reader& r) { return Alarms(r).size() == 2; }, 2s));
    const std::vector<Event> alarms = Alarms(Reader(history()));
    EXPECT_EQ(alarms[1].boot_id, alarms[0].boot_id);
    EXPECT_GT(alarms[1].seq, alarms[0].seq);
    EXPECT_NE(alarms[1].event_id(), first_id);

    // Stopped cleanly: every series is unknown from then on, and the file is left in
    // rollback mode for readers who cannot write its directory.
    agent->Signal(SIGTERM);
    const Finished stopped = agent->Wait();
    EXPECT_EQ(stopped.exit_code, 0) << stopped.err;
    EXPECT_EQ(LastValue(Reader(history()), "input_mv"), std::nullopt);
    EXPECT_EQ(QueryText(history(), "PRAGMA journal_mode"), "delete");
    const Finished after_stop =
        RunMorvaneUnprivileged({"history", "--database", history(), "input_mv"}, "/nonexistent");
    EXPECT_EQ(after_stop.exit_code, 0) << after_stop.err;
    EXPECT_NE(after_stop.out.find("  11.8 V\n"), std::string::npos) << after_stop.out;
}

TEST_F(AgentHistoryTest, ABoardOutOfReachIsRecordedAsUnknown) {
    auto agent = StartAgent();
    ASSERT_TRUE(Eventually(history(), [](const Reader& r) { return LastValue(r, "battery.capacity_percent") == 87; }))
        << agent->Wait(1s).err;
    // The daemon gone, the agent reconnects again and again: the readings become unknown,
    // committed within the commit interval although no poll reaches the board.
    daemon_.Stop();
    EXPECT_TRUE(Eventually(history(), [](const Reader& r) {
        return r.Samples(Now() - 60, Now() + 60, {"battery.capacity_percent"})[0].samples.back().value == std::nullopt;
    }));
    agent->Signal(SIGTERM);
    EXPECT_EQ(agent->Wait().exit_code, 0);
}

TEST_F(AgentHistoryTest, AnAgentWhoseHistoryCannotBeOpenedStillRuns) {
    std::filesystem::create_directory(history());  // a directory where the file should be
    auto agent = StartAgent();
    std::optional<std::string> line;
    while ((line = agent->ReadErrorLine(10s)) && line->find("history") == std::string::npos) {
    }
    ASSERT_TRUE(line);
    EXPECT_NE(line->find("morvane-agent: history: " + history() + ": "), std::string::npos) << *line;
    EXPECT_NE(line->find("; nothing is recorded"), std::string::npos) << *line;
    // It goes on writing its state file.
    for (int i = 0; i < 100 && !std::filesystem::exists(directory_.File("state.json")); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(std::filesystem::exists(directory_.File("state.json")));
    agent->Signal(SIGTERM);
    EXPECT_EQ(agent->Wait().exit_code, 0);
}

TEST(AgentHistoryConfigTest, MistakesInTheHistorySectionAreNamedAndKeepTheDefaults) {
    HistoryDirectory directory;
    const std::string file = directory.File("agent.conf");
    std::ofstream(file) << "[History]\nCommitSec=1.5\nKeepDays=0\nMaxMegabytes=lots\nSampleSec=0\nKeepDays=3650\n";
    const Finished checked =
        MorvaneProcess::Command({MORVANE_AGENT, "--config", file, "--check-config"}, "/nonexistent")->Wait();
    EXPECT_EQ(checked.exit_code, 1);
    EXPECT_EQ(checked.err, file + ":2: CommitSec=: 1.5 is out of range (0 to 3600 s, whole seconds); keeping 60\n" +
                               file + ":3: KeepDays=: \"0\" is not a whole number from 1 to 3650 (days); keeping 14\n" +
                               file +
                               ":4: MaxMegabytes=: \"lots\" is not a whole number from 1 to 65536 (MB); keeping 64\n" +
                               file + ":5: SampleSec=: 0 is out of range (1 to 86400 s, whole seconds); keeping 900\n");
    std::ofstream(file) << "[History]\nCommitSec=5min\nKeepDays=30\nMaxMegabytes=16\nSampleSec=1h\n";
    const Finished good =
        MorvaneProcess::Command({MORVANE_AGENT, "--config", file, "--check-config"}, "/nonexistent")->Wait();
    EXPECT_EQ(good.exit_code, 0) << good.err;
}

}  // namespace
