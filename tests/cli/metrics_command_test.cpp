// morvane metrics against the simulated board: Prometheus' own promtool accepts what it
// prints, the samples hold the board's readings in base units, a board that cannot be
// reached is morvane_up 0, and --output replaces its file whole.
#include "cli_fixture.h"
#include "private_directory.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace morvane::test;
using namespace morvane::sim;

namespace {

// `promtool check metrics` over `text`: its exit status and what it said.
std::pair<int, std::string> Promtool(const std::string& text) {
    const std::string file = morvane::test::PrivateTempDir() + "morvane-metrics.prom";
    std::ofstream(file) << text;
    std::string said;
    int status = -1;
    if (FILE* pipe = popen((std::string(PROMTOOL) + " check metrics < " + file + " 2>&1").c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) said += buffer;
        status = pclose(pipe);
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, said};
}

// The value of the sample "name{labels}" (or "name"); none when there is no such sample.
std::optional<double> Sample(const std::string& text, const std::string& series) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(series + " ")) return std::stod(line.substr(series.size() + 1));
    }
    return std::nullopt;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using MetricsCommandTest = CliTest;

TEST_F(MetricsCommandTest, PromtoolAcceptsTheMetricsAndTheyHoldTheBoardsReadings) {
    board.Model([](BoardModel& m) {
        m.SetSupplyDecivolts(245);
        m.poe.Attach(6, 2, 5);
        m.settings.gps = 0;
        m.SetBatteryCapacity(100);
        m.settings.delay_option = 0x07;  // power-off delay 7: 18 h
    });
    const Finished finished = Run({"metrics"});
    ASSERT_EQ(finished.exit_code, 0) << finished.err;
    EXPECT_EQ(finished.err, "");
    const auto [status, said] = Promtool(finished.out);
    EXPECT_EQ(status, 0) << said << finished.out;

    const std::pair<std::string, double> samples[] = {
        {"morvane_up", 1},
        {"morvane_failed_queries", 0},
        {"morvane_input_voltage_volts", 24.5},
        {"morvane_poe_port_power_watts{port=\"6\"}", 5},
        {"morvane_poe_port_powered{port=\"6\"}", 1},
        {"morvane_poe_port_class{port=\"6\",class=\"Class 2\",code=\"2\"}", 1},
        {"morvane_poe_port_detection{port=\"6\",detection=\"Good\",code=\"4\"}", 1},
        {"morvane_poe_total_power_watts", 35},
        {"morvane_battery_capacity_ratio", 1},
        {"morvane_battery_module_present", 1},
        {"morvane_radio_on{radio=\"gps\",module=\"1\"}", 0},
        {"morvane_radio_on{radio=\"wwan\",module=\"1\"}", 1},
        {"morvane_radio_on{radio=\"wwan\",module=\"2\"}", 0},
        {"morvane_wwan_wakeup_enabled{module=\"1\"}", 0},
        {"morvane_battery_state{state=\"Charge Finish\",code=\"1\"}", 1},
        {"morvane_power_type{type=\"9~36V(default)\",code=\"0\"}", 1},
        {"morvane_power_off_delay_seconds", 64800},
        {"morvane_watchdog_timeout_seconds", 60},
        {"morvane_board_info{library=\"1.0\",bios=\"unknown\",mcu_firmware=\"KM730R21\",pcb=\"B\",mcu_dtp=\"3\","
         "mcu_boot_loader=\"2\",poe_firmware=\"1.5\"}",
         1},
        {"morvane_battery_module_info{firmware=\"Pellix_R12\",hardware=\"A\",dtp=\"1\",boot_loader=\"1\"}", 1},
    };
    for (const auto& [series, value] : samples) {
        EXPECT_EQ(Sample(finished.out, series), value) << series;
    }
    // No version is a number, and no module number is part of a name.
    for (const std::string gone :
         {"morvane_mcu_firmware_release", "morvane_pcb_revision", "morvane_wwan1_", "_code{"}) {
        EXPECT_FALSE(Contains(finished.out, gone)) << gone;
    }
    // The board answered just now, and the reading took a moment.
    const auto now = static_cast<double>(std::time(nullptr));
    EXPECT_NEAR(Sample(finished.out, "morvane_last_success_timestamp_seconds").value_or(0), now, 5);
    EXPECT_GT(Sample(finished.out, "morvane_collect_duration_seconds").value_or(0), 0);
    EXPECT_LT(Sample(finished.out, "morvane_collect_duration_seconds").value_or(99), 30);
    // The G-sensor's samples jitter; they are there, near the board's rest position.
    EXPECT_NEAR(Sample(finished.out, "morvane_gsensor_acceleration_raw{axis=\"z\"}").value_or(0), 256, 20);
    // Every metric is described once, before its samples.
    EXPECT_TRUE(Contains(finished.out,
                         "# HELP morvane_poe_port_power_watts Output power of the PoE port\n"
                         "# TYPE morvane_poe_port_power_watts gauge\n"
                         "morvane_poe_port_power_watts{port=\"1\"} "));
}

TEST_F(MetricsCommandTest, ABoardThatCannotBeReachedIsDown) {
    const Finished no_port = RunMorvane({"metrics"}, "/nonexistent/morvane-port");
    EXPECT_EQ(no_port.exit_code, 3);
    EXPECT_TRUE(Contains(no_port.err, "No such file or directory (ENOENT)")) << no_port.err;
    EXPECT_EQ(Sample(no_port.out, "morvane_up"), 0.0) << no_port.out;
    EXPECT_EQ(Sample(no_port.out, "morvane_down_reason{reason=\"no_connection\",error=\"ENOENT\"}"), 1.0)
        << no_port.out;
    EXPECT_EQ(Sample(no_port.out, "morvane_last_success_timestamp_seconds"), std::nullopt) << no_port.out;
    EXPECT_EQ(Promtool(no_port.out).first, 0) << Promtool(no_port.out).second;

    board.SetFault("GetWiFiStatus", {FaultKind::kHangUp});
    const Finished lost = Run({"metrics"});
    EXPECT_EQ(lost.exit_code, 3);
    EXPECT_EQ(Sample(lost.out, "morvane_up"), 0.0) << lost.out;
    EXPECT_EQ(Sample(lost.out, "morvane_down_reason{reason=\"line_gone\",error=\"\"}"), 1.0) << lost.out;
    EXPECT_EQ(Sample(lost.out, "morvane_input_voltage_volts"), 12.4);  // read before the line went away
    EXPECT_EQ(Sample(lost.out, "morvane_poe_total_power_watts"), std::nullopt);
    EXPECT_EQ(Promtool(lost.out).first, 0);
}

TEST_F(MetricsCommandTest, AFailedQueryLeavesOutOnlyItsOwnSamples) {
    board.SetFault("GetGPSStatus", {FaultKind::kWrongLength});
    const Finished finished = Run({"metrics"});
    EXPECT_EQ(finished.exit_code, 1);
    EXPECT_EQ(Sample(finished.out, "morvane_up"), 1.0);
    EXPECT_EQ(Sample(finished.out, "morvane_failed_queries"), 1.0);
    EXPECT_EQ(Sample(finished.out, "morvane_radio_on{radio=\"gps\",module=\"1\"}"), std::nullopt);
    EXPECT_EQ(Sample(finished.out, "morvane_radio_on{radio=\"bluetooth\",module=\"1\"}"), 1.0);
    EXPECT_EQ(Sample(finished.out, "morvane_down_reason"), std::nullopt);
    EXPECT_EQ(Promtool(finished.out).first, 0);

    board.faults().ClearAll();
    board.Model([](BoardModel& m) { m.exbat.present = false; });
    const Finished without_module = Run({"metrics"});
    EXPECT_EQ(without_module.exit_code, 0) << without_module.err;
    EXPECT_EQ(Sample(without_module.out, "morvane_battery_module_present"), 0.0);
    EXPECT_FALSE(Contains(without_module.out, "morvane_battery_capacity_ratio"));
}

// node exporter may read the file at any moment: it must see the old file or the new one.
TEST_F(MetricsCommandTest, TheOutputFileIsReplacedWhole) {
    const std::filesystem::path directory =
        morvane::test::PrivateTempDir() + "morvane-textfile-" + std::to_string(::getpid());
    std::filesystem::create_directories(directory);
    const std::string file = (directory / "morvane.prom").string();
    std::ofstream(file) << "# the reading before\n";
    std::ifstream reader_of_the_old_file(file);

    const Finished finished = Run({"metrics", "--output", file});
    EXPECT_EQ(finished.exit_code, 0) << finished.err;
    EXPECT_EQ(finished.out, "");
    std::stringstream written;
    written << std::ifstream(file).rdbuf();
    EXPECT_EQ(Sample(written.str(), "morvane_up"), 1.0);
    EXPECT_EQ(Promtool(written.str()).first, 0);
    // A reader that had the old file open still reads it whole: the new one took its name.
    std::stringstream old;
    old << reader_of_the_old_file.rdbuf();
    EXPECT_EQ(old.str(), "# the reading before\n");
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), std::filesystem::directory_iterator()), 1);

    // A board that stays away keeps the time it last answered, so that a fleet sees how long
    // it has been away.
    const std::optional<double> answered = Sample(written.str(), "morvane_last_success_timestamp_seconds");
    ASSERT_TRUE(answered);
    const Finished away = RunMorvane({"metrics", "--output", file}, "/nonexistent/morvane-port");
    EXPECT_EQ(away.exit_code, 3);
    std::stringstream rewritten;
    rewritten << std::ifstream(file).rdbuf();
    EXPECT_EQ(Sample(rewritten.str(), "morvane_up"), 0.0) << rewritten.str();
    EXPECT_NEAR(Sample(rewritten.str(), "morvane_last_success_timestamp_seconds").value_or(0), *answered, 0.001);

    // A file that cannot be written has a status of its own, which the unit counts as a failure.
    const Finished unwritable = Run({"metrics", "--output", (directory / "missing" / "morvane.prom").string()});
    EXPECT_EQ(unwritable.exit_code, 5);
    EXPECT_TRUE(Contains(unwritable.err, "morvane: metrics: cannot write ")) << unwritable.err;
    std::filesystem::remove_all(directory);
}

}  // namespace
