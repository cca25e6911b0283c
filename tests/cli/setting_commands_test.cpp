// The setting commands against the simulated board: each changes what it names on the
// board and nothing beside it, prints nothing and succeeds.
#include "board_defaults.h"
#include "cli_fixture.h"

#include <cstdlib>
#include <ctime>
#include <functional>

using namespace morvane::test;
using namespace morvane::sim;

namespace {

// One row of the table: a command line and the state the board must be in once it has run. A row
// relies on what the rows above it left behind, so it can't be moved or dropped on its own.
struct SettingCase {
    std::vector<std::string> args;
    // Called on the board's model after the command has ended. Most rows compare a whole byte, so
    // a neighbouring bit that changed by mistake fails the row too.
    std::function<bool(BoardModel&)> changed;  // true when the board holds the setting
    // Compared in full, so a row that leaves it out demands an empty standard error.
    std::string warning = {};                  // what it says on standard error
};

// 12:34:56 gives (12 * 60 + 34) * 60 + 56 = 45296. Nothing is range-checked; a valid time of day
// lands in 0 to 86399.
int SecondsOfDay(int hour, int minute, int second) { return (hour * 60 + minute) * 60 + second; }

// Seconds between the board's clock and `expected`, the shorter way round midnight.
int ClockDistance(BoardModel& m, int expected) {
    const auto rtc = m.RtcTime();
    const int difference = std::abs(SecondsOfDay(rtc[0], rtc[1], rtc[2]) - expected);
    // With the board at 23:59:59 (86399) and 00:00:01 (1) expected, the plain difference is 86398
    // but the clocks are 2 s apart. Both times must lie within one day, or 86400 - difference
    // could turn negative.
    return std::min(difference, 86400 - difference);
}

// Local time, not UTC. The rtc sync row calls this inside its check, after the command has run and
// not when the table is built, so the 2 s tolerance only has to cover the gap between the two.
int HostSecondsOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return SecondsOfDay(local.tm_hour, local.tm_min, local.tm_sec);
}

using SettingCommandsTest = CliTest;

// The cases run in order on one board, so that a group's earlier changes must survive the
// later ones: each switch byte is read, one member changed and written back.
TEST_F(SettingCommandsTest, EachCommandChangesItsSettingAndNothingElse) {
    // 0x19 has bits 0, 3 and 4 set. The WiFi row expects 0x1B, which is bit 1 added and those
    // three kept; a command that built the byte afresh would lose them.
    board.Model([](BoardModel& m) { m.settings.wifi = 0x19; });  // WiFi 1 and both further flags on
    // The delay rows show how one byte is carried along: from 0x41, 18h puts 7 in bits 0-2 (0x47),
    // 15min puts 5 in bits 3-5 (0x6F), "on on" sets bit 7 (0xEF) and "off off" clears bit 6
    // (0xAF). The save row needs protection level 3 from further up, and defaults comes last
    // because it resets the settings while the saved copy must still hold that 3.
    const SettingCase cases[] = {
        {{"wwan", "set", "2", "on"}, [](BoardModel& m) { return m.settings.wwan == 0x0A; }},
        {{"wwan", "set", "wakeup", "on"}, [](BoardModel& m) { return m.settings.wwan == 0x0B; }},
        {{"wwan", "set", "1", "off"}, [](BoardModel& m) { return m.settings.wwan == 0x09; }},
        {{"wifi", "set", "2", "on"}, [](BoardModel& m) { return m.settings.wifi == 0x1B; }},
        {{"bluetooth", "set", "off"}, [](BoardModel& m) { return m.settings.bluetooth == 0; }},
        {{"gps", "set", "off"}, [](BoardModel& m) { return m.settings.gps == 0; }},
        {{"usb", "set", "2", "off"}, [](BoardModel& m) { return m.settings.usb == 0x0A; }},
        {{"gpo", "set", "2", "high"}, [](BoardModel& m) { return m.settings.outputs == 0x02; }},
        {{"gpo", "set", "4", "high"}, [](BoardModel& m) { return m.settings.outputs == 0x0A; }},
        {{"led", "set", "1", "off"}, [](BoardModel& m) { return m.settings.leds == 0x00; }},
        {{"led", "set", "3", "on"}, [](BoardModel& m) { return m.settings.leds == 0x04; }},
        {{"wake-on-lan", "set", "on"}, [](BoardModel& m) { return m.settings.wake_on_lan == 1; }},
        {{"external-12v", "set", "off"}, [](BoardModel& m) { return m.settings.external_12v == 0; }},
        {{"pcie-mode", "set", "pcie"}, [](BoardModel& m) { return m.settings.pcie_mode == 1; }},
        {{"protection", "set", "3"}, [](BoardModel& m) { return m.settings.protection_level == 3; }},
        // 0x41: power-off delay 1 (1 min), power-on delay 0 (10 s), delayed power-off on.
        {{"delay", "set", "off-delay", "18h"}, [](BoardModel& m) { return m.settings.delay_option == 0x47; }},
        {{"delay", "set", "on-delay", "15min"}, [](BoardModel& m) { return m.settings.delay_option == 0x6F; }},
        {{"delay", "set", "on", "on"}, [](BoardModel& m) { return m.settings.delay_option == 0xEF; }},
        {{"delay", "set", "off", "off"}, [](BoardModel& m) { return m.settings.delay_option == 0xAF; }},
        {{"watchdog", "set", "--enable", "--timeout", "90"},
         [](BoardModel& m) { return m.settings.watchdog_control == 0x80 && m.settings.watchdog_timeout == 90; },
         "morvane: warning: nothing feeds the board's watchdog: the board will reset the computer 90 s after the "
         "last feed; let morvane-agent feed it ([Watchdog] Enable=yes in /etc/morvane/agent.conf)\n"},
        {{"watchdog", "set", "--timeout", "3"}, [](BoardModel& m) { return m.settings.watchdog_timeout == 3; }},
        {{"watchdog", "set", "--disable"},
         [](BoardModel& m) { return m.settings.watchdog_control == 0x00 && m.settings.watchdog_timeout == 3; }},
        {{"alarm", "set", "23:59:58", "--enable"},
         [](BoardModel& m) {
             return m.settings.alarm == std::array<uint8_t, 3>{23, 59, 58} && m.settings.rtc_wakeup == 1;
         }},
        {{"alarm", "set", "7:05"},
         [](BoardModel& m) {
             // Seconds left out of the command become 0, replacing the 58 of the row before.
             return m.settings.alarm == std::array<uint8_t, 3>{7, 5, 0};
         }},
        {{"alarm", "set", "--disable"}, [](BoardModel& m) { return m.settings.rtc_wakeup == 0; }},
        {{"rtc", "set", "12:34:56"}, [](BoardModel& m) { return ClockDistance(m, SecondsOfDay(12, 34, 56)) <= 2; }},
        {{"rtc", "sync"}, [](BoardModel& m) { return ClockDistance(m, HostSecondsOfDay()) <= 2; }},
        {{"sim", "set", "1", "3"},
         [](BoardModel& m) {
             // The first argument picks the array element, counted from 1; the second is not
             // stored as typed, since 3 becomes 1 here.
             return m.settings.sim_select == std::array<uint8_t, 2>{1, 0};
         }},
        {{"sim", "set", "2", "2"},
         [](BoardModel& m) {
             // The first element must keep the 1 from the row above while the second changes.
             return m.settings.sim_select == std::array<uint8_t, 2>{1, 1};
         }},
        {{"gsensor", "write", "45", "0x0A"}, [](BoardModel& m) { return m.gsensor.Register(45) == 0x0A; }},
        {{"gsensor", "write", "THRESH_TAP", "0x20", "7"},
         [](BoardModel& m) { return m.gsensor.Register(29) == 0x20 && m.gsensor.Register(30) == 7; }},
        {{"battery", "gpo", "set", "2", "high"}, [](BoardModel& m) { return m.exbat.settings.outputs == 0x02; }},
        {{"battery", "gpo", "set", "1", "high"}, [](BoardModel& m) { return m.exbat.settings.outputs == 0x03; }},
        {{"battery", "delay", "set", "45min"}, [](BoardModel& m) { return m.exbat.settings.delay_option == 5; }},
        {{"battery", "save"}, [](BoardModel& m) { return m.exbat.flash == m.exbat.settings; }},
        {{"save"}, [](BoardModel& m) { return m.flash == m.settings && m.flash.protection_level == 3; }},
        {{"defaults"},
         [](BoardModel& m) { return m.settings == McuSettings::Defaults() && m.flash.protection_level == 3; }},
    };
    // No agent feeds the watchdog here.
    ::setenv("MORVANE_STATE_FILE", (testing::TempDir() + "no-agent-state.json").c_str(), 1);
    // The checks are EXPECTs, so a failed row doesn't stop the loop; later rows that build on its
    // byte may then fail as well, and the first failure is the one to read.
    for (const SettingCase& c : cases) {
        std::string command;
        for (const std::string& arg : c.args) command += arg + " ";
        // Names the command in each failure message, as all rows share the same check lines.
        SCOPED_TRACE(command);
        const Finished finished = Run(c.args);
        EXPECT_EQ(finished.exit_code, 0) << finished.err;
        EXPECT_EQ(finished.out, "");
        EXPECT_EQ(finished.err, c.warning);
        EXPECT_TRUE(board.Model(c.changed));
    }
}

}  // namespace
