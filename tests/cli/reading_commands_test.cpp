// The reading commands against the simulated board: what each prints as text and as
// JSON (parsed back here) is what the board holds, also after the board was changed
// away from its starting values.
#include "board_defaults.h"
#include "cli_fixture.h"

#include <algorithm>
#include <nlohmann/json.hpp>

using namespace morvane::test;
using namespace morvane::sim;
using nlohmann::json;

namespace {

// Gives each test a board moved away from its starting values, so that a command printing fixed
// defaults would be caught. The expected values in the tests below depend on these settings: a
// change here has to be carried into their tables.
class ReadingCommandsTest : public CliTest {
protected:
    void SetUp() override {
        board.Model([](BoardModel& m) {
            m.ignition = 0;
            // The tests expect these 245 decivolts as "24.5 V" in text and as 24500 mV in JSON.
            m.SetSupplyDecivolts(245);  // 24.5 V: still on mains, a 24 V vehicle
            m.input_frequency = 50;
            // 0x05 is binary 101: GPI 1 and GPI 3 read high, GPI 2 low.
            m.digital_inputs = 0x05;
            // Only the top bit is set, and the tests expect the watchdog to show as on; the
            // time-out is a separate setting.
            m.settings.watchdog_control = 0x80;
            m.settings.watchdog_timeout = 90;
            // The same code names a different card for each modem: 1 shows as SIM card 3 for WWAN
            // 1 but as SIM card 2 for WWAN 2.
            m.settings.sim_select = {1, 1};
            // In binary 11 011 010: the low three bits hold 2, the next three hold 3, and the top
            // two are the switches. Both delays show 5 min although their codes differ, so the two
            // codes do not share one scale.
            m.settings.delay_option = 0xDA;  // power-off delay 2 (5 min), on delay 3 (5 min), both switches on
            // This sets the time alone; the alarm is still expected to show as off.
            m.settings.alarm = {23, 59, 58};
            m.settings.pcie_mode = 1;
            // Port 6, class 2, 5 W, as the PoE rows below expect; the 5 W also count towards the
            // 35 W total.
            m.poe.Attach(6, 2, 5);
            // Without this the axes would vary from one reading to the next, and the exact -300
            // and 256 below could not be compared.
            m.gsensor.SetSampleJitter(0);
            m.gsensor.SetRestPosition({-300, 17, 256});
            // Write takes a pointer and a length, so the value needs a variable; register 44 is
            // the BW_RATE row that the tests look up.
            const uint8_t bw_rate = 0x0C;
            m.gsensor.Write(44, {&bw_rate, 1});
            // Fully charged: the charge and the temperature stand still, however slow the run.
            m.SetBatteryCapacity(100);
        });
    }
};

// One command checked both ways: `label` and `text` belong to the plain output, `key` and `value`
// to the same command run with --json. Several cases may share a command to reach more of its
// keys.
struct ReadingCase {
    std::vector<std::string> args;
    std::string label;  // a text line
    std::string text;   // what it shows
    std::string key;    // a JSON pointer
    json value;         // what it holds
};

TEST_F(ReadingCommandsTest, EachCommandShowsTheBoardAsTextAndAsJson) {
    // JSON arrays count from 0 where the text counts ports from 1, so port 6 is /ports/5. The full
    // register list has the device id at 0 and register 29 at 1, which puts 44 at 44 - 29 + 1 =
    // 16; `gsensor read` starts its own list at the first register asked for. A code is the
    // board's number and need not match the name: port 5 is Class 0 with code 6.
    const ReadingCase cases[] = {
        {{"info"}, "MCU firmware", "KM730R21", "/mcu_firmware", "KM730R21"},
        {{"info"}, "MCU firmware", "KM730R21", "/mcu_firmware_release", defaults::kMcuVersion},
        {{"info"}, "PCB revision", "B", "/pcb_revision", "B"},
        {{"info"}, "MCU boot loader", "2", "/mcu_boot_loader", defaults::kBlVersion},
        {{"info"}, "Library", "1.0", "/library", "1.0"},
        {{"system"}, "Input voltage", "24.5 V", "/input_voltage_mv", 24500},
        {{"system"}, "Ignition", "off", "/ignition", false},
        {{"poe"}, "Port 6", "power on, 5 W, Good, Class 2", "/ports/5/output_w", 5},
        {{"poe"}, "Port 6", "power on, 5 W, Good, Class 2", "/ports/5/powered", true},
        {{"poe"}, "Port 4", "power off, 0 W, Open Circuit, Unknown", "/ports/3/detection", "Open Circuit"},
        {{"poe"}, "Port 4", "power off, 0 W, Open Circuit, Unknown", "/ports/3/detection_code", 6},
        {{"poe"}, "Port 5", "power on, 7 W, Good, Class 0", "/ports/4/class", "Class 0"},
        {{"poe"}, "Port 5", "power on, 7 W, Good, Class 0", "/ports/4/class_code", 6},
        {{"poe"}, "Total output", "35 W", "/total_output_w", 35},
        {{"poe"}, "Temperatures", "38 °C, 41 °C", "/temperature2_c", 41},
        {{"battery"}, "State", "Charge Finish", "/state", "Charge Finish"},
        {{"battery"}, "State", "Charge Finish", "/state_code", 1},
        {{"battery", "show"}, "Capacity", "100 %", "/capacity_percent", 100},
        {{"battery"}, "Temperature", "25 °C", "/temperature_c", 25},
        {{"battery"}, "Firmware", "Pellix_R12", "/firmware", "Pellix_R12"},
        {{"battery"}, "Power mode", "24 V", "/power_mode_code", 1},
        {{"battery"}, "Delay time", "10 min", "/delay_time_s", 600},
        {{"battery"}, "Delay time", "10 min", "/delay_time_code", 1},
        {{"gsensor", "axes"}, "X", "-300", "/x", -300},
        {{"gsensor", "axes"}, "Z", "256", "/z", 256},
        {{"gsensor"}, "44 BW_RATE", "0x0C", "/registers/16/value", 0x0C},
        {{"gsensor", "read", "44"}, "44 BW_RATE", "0x0C", "/registers/0/value", 0x0C},
        {{"gsensor", "read", "power_ctl", "2"}, "46 INT_ENABLE", "0x00", "/registers/1/name", "INT_ENABLE"},
        {{"gsensor", "read", "0"}, "0 DEVID", "0xE5", "/registers/0/access", "R"},
        // Each noun alone shows its part of the board, with the keys of the status.
        {{"watchdog"}, "Time-out", "90 s", "/timeout_s", 90},
        {{"watchdog", "show"}, "Watchdog", "on", "/enabled", true},
        {{"wwan"}, "WWAN 1 wake-up", "off", "/wwan1_wakeup", false},
        {{"wifi", "get"}, "WiFi 1", "on", "/wifi1", true},
        {{"bluetooth"}, "Bluetooth", "on", "/bluetooth", true},
        {{"gps"}, "GPS", "on", "/gps", true},
        {{"sim"}, "SIM of WWAN 1", "SIM card 3", "/sim_card_wwan1", 3},
        {{"sim"}, "SIM of WWAN 2", "SIM card 2", "/sim_card_wwan2_code", 1},
        {{"usb"}, "USB 3", "on", "/usb3", true},
        {{"gpo"}, "GPO 1", "low", "/gpo1", false},
        {{"gpi"}, "GPI 3", "high", "/gpi3", true},
        {{"led"}, "LED 1", "on", "/led1", true},
        {{"wake-on-lan"}, "Wake-on-LAN", "off", "/wake_on_lan", false},
        {{"external-12v"}, "External 12 V", "on", "/external_12v", true},
        {{"pcie-mode"}, "Mini-PCIe CN9", "PCIE", "/pcie_mode", "PCIE"},
        {{"protection"},
         "Low-battery protection",
         "level 1: start-up 12.0 V, shut-down 11.0 V (24 V system: 24.0 V, 22.0 V)",
         "/protection_level_code",
         1},
        {{"delay"}, "Delayed power-off", "on, 5 min", "/power_off_delay_s", 300},
        {{"delay"}, "Delayed power-on", "on, 5 min", "/power_on_delay_code", 3},
        {{"alarm"}, "Wake-up alarm", "23:59:58, off", "/alarm", "23:59:58"},
        {{"battery", "gpo"}, "GPO 2", "low", "/mdo2", false},
        {{"battery", "delay"}, "Delay time counting", "600 s", "/delay_count_s", 600},
    };
    for (const ReadingCase& c : cases) {
        // Many cases run the same command, so the label is needed to tell which one failed.
        SCOPED_TRACE(c.args.front() + " " + c.label);
        const Finished text = Run(c.args);
        // These checks do not stop the test, so a wrong text still lets the JSON of the same case
        // be compared.
        EXPECT_EQ(text.exit_code, 0) << text.err;
        EXPECT_EQ(text.err, "");
        EXPECT_EQ(TextOf(text.out, c.label), c.text) << text.out;

        std::vector<std::string> json_args = c.args;
        json_args.push_back("--json");
        const Finished as_json = Run(json_args);
        // This one stops the test, since parsing the output of a failed run would throw.
        ASSERT_EQ(as_json.exit_code, 0) << as_json.err;
        // `at` throws when the key is missing, so a renamed key fails the test instead of
        // comparing as null.
        EXPECT_EQ(json::parse(as_json.out).at(json::json_pointer(c.key)), c.value) << as_json.out;
    }
}

// Checks that one status run holds the values the separate commands show, and that its JSON parts
// equal what those commands print.
TEST_F(ReadingCommandsTest, StatusShowsEveryPartInOneGo) {
    const Finished text = Run({"status"});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    const std::pair<std::string, std::string> lines[] = {
        {"Ignition", "off"},
        {"Input voltage", "24.5 V"},
        {"Input frequency", "50 Hz"},
        {"Watchdog", "on"},
        {"Time-out", "90 s"},
        {"SIM of WWAN 1", "SIM card 3"},
        {"SIM of WWAN 2", "SIM card 2"},
        {"GPI 1", "high"},
        {"GPI 2", "low"},
        {"Mini-PCIe CN9", "PCIE"},
        {"Low-battery protection", "level 1: start-up 12.0 V, shut-down 11.0 V (24 V system: 24.0 V, 22.0 V)"},
        {"Delayed power-off", "on, 5 min"},
        {"Delayed power-on", "on, 5 min"},
        {"Wake-up alarm", "23:59:58, off"},
        {"45 POWER_CTL", "0x08"},
        {"Port 6", "power on, 5 W, Good, Class 2"},
    };
    for (const auto& [label, shown] : lines) EXPECT_EQ(TextOf(text.out, label), shown) << label;
    // The newlines on both sides make a heading match only as a whole line, so the row "Watchdog
    // on" does not pass for the heading "Watchdog". The one put before the output lets the first
    // line match too.
    for (const char* heading : {"Versions", "System", "Watchdog", "Radios", "Inputs and outputs", "Power", "G-sensor",
                                "Battery module", "PoE"}) {
        EXPECT_NE(("\n" + text.out).find(std::string("\n") + heading + "\n"), std::string::npos) << heading;
    }

    const Finished as_json = Run({"status", "--json"});
    ASSERT_EQ(as_json.exit_code, 0) << as_json.err;
    // ordered_json keeps the keys as they were printed; plain json would sort them, and the check
    // of the order below would mean nothing.
    const auto status = nlohmann::ordered_json::parse(as_json.out);
    std::vector<std::string> parts;
    for (const auto& part : status.items()) parts.push_back(part.key());
    EXPECT_EQ(parts, (std::vector<std::string>{"versions", "system", "watchdog", "radios", "io", "power", "gsensor",
                                               "battery", "poe"}));
    EXPECT_EQ(status["system"]["input_voltage_mv"], 24500);
    EXPECT_EQ(status["watchdog"]["timeout_s"], 90);
    EXPECT_EQ(status["radios"]["sim_card_wwan1"], 3);
    EXPECT_EQ(status["io"]["gpi3"], true);
    EXPECT_EQ(status["power"]["power_off_delay_s"], 300);
    EXPECT_EQ(status["power"]["power_off_delay_code"], 2);
    EXPECT_EQ(status["power"]["alarm"], "23:59:58");
    // Registers 29 to 57 are 29 entries, and the device id makes 30.
    EXPECT_EQ(status["gsensor"]["registers"].size(), 30u);  // the device id and registers 29 to 57
    EXPECT_EQ(status["gsensor"]["registers"][16]["name"], "BW_RATE");
    EXPECT_EQ(status["gsensor"]["registers"][16]["value"], 0x0C);
    EXPECT_EQ(status["battery"]["capacity_percent"], 100);
    // The same rows make the parts on their own.
    EXPECT_EQ(json::parse(Run({"poe", "--json"}).out), status["poe"]);
    // Each comparison is between two separate runs, so it holds only while the board's values
    // stand still between them; SetUp sees to that for the battery.
    EXPECT_EQ(json::parse(Run({"info", "--json"}).out), status["versions"]);
    EXPECT_EQ(json::parse(Run({"watchdog", "--json"}).out), status["watchdog"]);
    EXPECT_EQ(json::parse(Run({"battery", "--json"}).out), status["battery"]);
}

// Text shows such a value as "undefined" with its raw number. JSON gives null under the name's
// key, and the number remains under the matching _code key where the test looks for one.
TEST_F(ReadingCommandsTest, ValuesTheBoardDoesNotDefineAreShownAsUndefined) {
    board.Model([](BoardModel& m) {
        m.settings.gps = 3;
        m.power_type = 7;
        // SetPort counts from 1, so this is ports[1] in the JSON. Code 5 has no class here,
        // although 6, a higher code, is Class 0.
        m.poe.SetPort(2, {.detection = 7, .class_code = 5, .watts = 0});
    });
    const Finished text = Run({"status"});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(TextOf(text.out, "GPS"), "undefined (3)");
    EXPECT_EQ(TextOf(text.out, "Power type"), "undefined (7)");
    EXPECT_EQ(TextOf(text.out, "Port 2"), "power off, 0 W, undefined (7), undefined (5)");
    const json status = json::parse(Run({"status", "--json"}).out);
    EXPECT_TRUE(status["radios"]["gps"].is_null());
    EXPECT_TRUE(status["system"]["power_type"].is_null());
    EXPECT_EQ(status["system"]["power_type_code"], 7);
    EXPECT_TRUE(status["poe"]["ports"][1]["class"].is_null());
    EXPECT_EQ(status["poe"]["ports"][1]["class_code"], 5);
    EXPECT_EQ(status["poe"]["ports"][1]["detection_code"], 7);
}

}  // namespace

// --json (-j) and --port are the whole line's: before the command, after it, or between.
TEST_F(ReadingCommandsTest, GlobalOptionsAreTakenAnywhereOnTheLine) {
    // Every other spelling of the line has to print exactly these bytes.
    const Finished reference = Run({"watchdog", "--json"});
    ASSERT_EQ(reference.exit_code, 0) << reference.err;
    // Without this, the comparisons below would also pass if every form printed plain text.
    ASSERT_TRUE(json::accept(reference.out)) << reference.out;
    const std::vector<std::string> lines[] = {
        {"--json", "watchdog"},
        {"-j", "watchdog"},
        {"watchdog", "-j"},
        {"watchdog", "show", "-j"},
        {"--port", board.port(), "-j", "watchdog"},
        {"-j", "watchdog", "--port", board.port()},
    };
    for (const std::vector<std::string>& line : lines) {
        std::string command;
        for (const std::string& word : line) command += word + " ";
        SCOPED_TRACE(command);
        // Where the line names the port, MORVANE_PORT names none that works.
        const bool names_port = std::find(line.begin(), line.end(), "--port") != line.end();
        // With an unusable port in the environment, success shows that --port was read and took
        // precedence.
        const Finished finished = names_port ? RunMorvane(line, "/nonexistent/morvane-port") : Run(line);
        EXPECT_EQ(finished.exit_code, 0) << finished.err;
        EXPECT_EQ(finished.out, reference.out);
    }
}
