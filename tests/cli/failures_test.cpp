// What the tool says and returns when things go wrong: a silent board, a refusing board,
// a reply of the wrong length, a missing battery module, no port, and bad arguments,
// which are refused before anything is sent.
#include "Morvane.h"
#include "cli_fixture.h"

#include <nlohmann/json.hpp>

using namespace morvane::test;
using namespace morvane::sim;
using nlohmann::json;

namespace {

using FailuresTest = CliTest;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(FailuresTest, ASilentBoardEndsAReportAtItsFirstQueryWithTheResultCodeAndItsText) {
    board.SetFault("all", {FaultKind::kNoReply});
    for (const char* command : {"info", "status"}) {
        SCOPED_TRACE(command);
        board.requests().Clear();
        const Finished finished = Run({command});
        EXPECT_EQ(finished.exit_code, 1);
        EXPECT_EQ(finished.err, std::string("morvane: GetMCUVersion: RC_TIMEOUT: ") + GetResultText(RC_TIMEOUT) + "\n");
        EXPECT_EQ(TextOf(finished.out, "MCU firmware"), "?");
        EXPECT_EQ(TextOf(finished.out, "Library"), "1.0");  // read before the board
        // One wait, not one for every query of the report.
        EXPECT_EQ(Requests(), std::vector<std::string>{"GetMCUVersion"});
    }
}

TEST_F(FailuresTest, ARefusedSettingNamesTheBoardsStatusAndStopsThere) {
    board.SetFault("all", {FaultKind::kRefuse, 2});
    const Finished finished = Run({"watchdog", "set", "--enable", "--timeout", "90"});
    EXPECT_EQ(finished.exit_code, 1);
    EXPECT_EQ(finished.err, std::string("morvane: SetWatchdogTimer: status 2: ") + GetResultText(2) + "\n");
    // It stops there: the watchdog is not enabled with a time-out the board refused.
    EXPECT_EQ(Requests(), std::vector<std::string>{"SetWatchdogTimer"});

    // A group setting stops at its first failure, the read of the group.
    board.SetFault("GetWWANStatus", {FaultKind::kWrongLength});
    const Finished group = Run({"wwan", "set", "2", "on"});
    EXPECT_EQ(group.exit_code, 1);
    EXPECT_EQ(group.err, std::string("morvane: GetWWANStatus: RC_FAILED: ") + GetResultText(RC_FAILED) + "\n");
    EXPECT_EQ(Requests().back(), "GetWWANStatus");
}

TEST_F(FailuresTest, AFailedQueryShowsAQuestionMarkOrNullAndTheReportGoesOn) {
    board.SetFault("GetGPSStatus", {FaultKind::kWrongLength});
    const Finished text = Run({"status"});
    EXPECT_EQ(text.exit_code, 1);
    EXPECT_EQ(text.err, std::string("morvane: GetGPSStatus: RC_FAILED: ") + GetResultText(RC_FAILED) + "\n");
    EXPECT_EQ(TextOf(text.out, "GPS"), "?");
    EXPECT_EQ(TextOf(text.out, "Bluetooth"), "on");
    EXPECT_EQ(TextOf(text.out, "Total output"), "30 W");

    const Finished as_json = Run({"status", "--json"});
    EXPECT_EQ(as_json.exit_code, 1);
    const json status = json::parse(as_json.out);
    EXPECT_TRUE(status["radios"]["gps"].is_null());
    EXPECT_EQ(status["radios"]["bluetooth"], 1);
    EXPECT_EQ(status["poe"]["total_output_w"], 30);
}

TEST_F(FailuresTest, AMissingBatteryModuleIsNotPresentInTheStatusButFailsOnItsOwn) {
    board.Model([](BoardModel& m) { m.exbat.present = false; });
    const Finished text = Run({"status"});
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(TextOf(text.out, "Battery module"), "not present");
    EXPECT_EQ(TextOf(text.out, "Total output"), "30 W");
    const json status = json::parse(Run({"status", "--json"}).out);
    EXPECT_TRUE(status.contains("battery") && status["battery"].is_null());

    const Finished alone = Run({"battery"});
    EXPECT_EQ(alone.exit_code, 1);
    EXPECT_EQ(alone.out, "Battery module: not present\n");
    EXPECT_EQ(alone.err, std::string("morvane: ExBat_GetBackupBatteryStatus: RC_FAILED: ") + GetResultText(RC_FAILED) + "\n");
}

TEST_F(FailuresTest, NoPortIsNoConnection) {
    const Finished named = Run({"--port", "/nonexistent/morvane-port", "info"});
    EXPECT_EQ(named.exit_code, 3);
    EXPECT_EQ(named.out, "");
    EXPECT_EQ(named.err, std::string("morvane: ConnectPort(/nonexistent/morvane-port): RC_NOT_CONNECTED: ") +
                             GetResultText(RC_NOT_CONNECTED) + "\n");

    const Finished from_environment = RunMorvane({"save"}, "/nonexistent/morvane-port");
    EXPECT_EQ(from_environment.exit_code, 3);
    EXPECT_TRUE(Contains(from_environment.err, "Connect(MORVANE_PORT=/nonexistent/morvane-port): RC_NOT_CONNECTED"))
        << from_environment.err;

    // --port wins over MORVANE_PORT, before or after the command.
    const Finished chosen = RunMorvane({"info", "--port", board.port()}, "/nonexistent/morvane-port");
    EXPECT_EQ(chosen.exit_code, 0) << chosen.err;
}

struct UsageCase {
    std::vector<std::string> args;
    std::string message;  // a part of what standard error says
};

TEST_F(FailuresTest, BadArgumentsAreRefusedWithWhatIsAcceptedBeforeAnythingIsSent) {
    const UsageCase cases[] = {
        {{"watchdog", "set", "--timeout", "2"}, "--timeout: Value 2 not in range 3 to 255"},
        {{"watchdog", "set", "--timeout", "256"}, "--timeout: Value 256 not in range 3 to 255"},
        {{"watchdog", "set"}, "watchdog set: give --enable, --disable or --timeout"},
        {{"watchdog", "set", "--enable", "--disable"}, "--enable excludes --disable"},
        {{"wwan", "set", "3", "on"}, "MEMBER: must be one of 1, 2, wakeup (got 3)"},
        {{"gpo", "set", "2", "on"}, "VALUE: must be one of low, high (got on)"},
        {{"delay", "set", "on-delay", "20s"}, "VALUE: must be one of 10s, 30s, 1min, 5min, 10min, 15min, 30min, 1h (got 20s)"},
        {{"protection", "set", "4"}, "VALUE: must be one of 0, 1, 2, 3 (got 4)"},
        {{"battery", "delay", "set", "1h"}, "VALUE: must be one of 5min, 10min, 15min, 20min, 30min, 45min (got 1h)"},
        {{"sim", "set", "1", "1"}, "CARD for WWAN 1: must be one of 2, 3 (got 1)"},
        {{"sim", "set", "3", "1"}, "WWAN: must be one of 1, 2 (got 3)"},
        {{"alarm", "set", "24:00:00"}, "TIME: must be a time of day HH:MM:SS from 00:00:00 to 23:59:59 (got 24:00:00)"},
        {{"alarm", "set"}, "alarm set: give TIME, --enable or --disable"},
        {{"rtc", "set", "12:60"}, "TIME: must be a time of day HH:MM:SS from 00:00:00 to 23:59:59 (got 12:60)"},
        {{"gsensor", "read", "58"}, "REG: must be a register from 0 to 57 or its name (got 58)"},
        {{"gsensor", "read", "DATA_X0"}, "REG: must be a register from 0 to 57 or its name (got DATA_X0)"},
        {{"gsensor", "read", "50", "9"}, "COUNT: must be a number from 1 to 8 (got 9)"},
        {{"gsensor", "read", "50", "0x"}, "COUNT: must be a number from 1 to 8 (got 0x)"},
        {{"gsensor", "write", "0", "1"}, "REG: must be a register from 1 to 57 or its name (got 0)"},
        {{"gsensor", "write", "45", "256"}, "VALUE: must be a number from 0 to 255 (got 256)"},
        {{"gsensor", "write", "45", "0A"}, "VALUE: must be a number from 0 to 255 (got 0A)"},
        {{"gsensor", "write", "57", "1", "2"}, "VALUE: at most 1 values from register 57 (got 2)"},
        {{"events", "--count", "0"}, "--count: Value 0 not in range 1 to 1000000"},
        {{"status", "--json", "extra"}, "The following argument was not expected: extra"},
        {{"frobnicate"}, "not a command: frobnicate"},
        {{"wwan", "toggle"}, "not a command: toggle"},
        {{}, "A subcommand is required"},
    };
    for (const UsageCase& c : cases) {
        std::string command;
        for (const std::string& arg : c.args) command += arg + " ";
        SCOPED_TRACE(command);
        const Finished finished = Run(c.args);
        EXPECT_EQ(finished.exit_code, 2);
        EXPECT_EQ(finished.out, "");
        EXPECT_TRUE(Contains(finished.err, "morvane: " + c.message)) << finished.err;
    }
    EXPECT_TRUE(Requests().empty());
}

TEST_F(FailuresTest, HelpOnEveryLevelAndTheVersionNeedNoBoard) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--help"}, "Usage: morvane [OPTIONS] SUBCOMMAND"},
        {{"battery", "--help"}, "Usage: morvane battery [OPTIONS] [SUBCOMMAND]"},
        {{"wwan", "set", "--help"}, "Usage: morvane wwan set [OPTIONS] MEMBER VALUE"},
        {{"gsensor", "write", "-h"}, "Usage: morvane gsensor write [OPTIONS] REG VALUE..."},
        {{"--version"}, "morvane 1.0.0 (library 1.0)"},
    };
    for (const auto& [args, expected] : cases) {
        SCOPED_TRACE(expected);
        const Finished finished = RunMorvane(args, "/nonexistent/morvane-port");
        EXPECT_EQ(finished.exit_code, 0) << finished.err;
        EXPECT_TRUE(Contains(finished.out, expected)) << finished.out;
    }
}

}  // namespace
