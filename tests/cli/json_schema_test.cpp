// Every --json output of the tool, valid against the JSON Schema in docs/, in the board's
// usual state and in the states that bend the output: failed queries (null), a missing
// battery module, codes without a meaning, a silent board and a line that goes away.
// The commands come from the tool's own help, so that a new one is checked too. The
// check itself is Debian's python3-jsonschema (tests/cli/check_json_schema.py).
#include "cli_fixture.h"

#include <fstream>
#include <functional>
#include <memory>
#include <thread>

using namespace morvane::test;
using namespace morvane::sim;
using namespace std::chrono_literals;

namespace {

struct Validation {
    int exit_code;
    std::string report;
};

// Runs the checker over `documents`: each an output of the schema and a file.
Validation Validate(const std::vector<std::pair<std::string, std::string>>& documents) {
    std::string command = std::string(CHECK_JSON_SCHEMA) + " " + JSON_SCHEMA;
    for (const auto& [output, file] : documents) command += " '" + output + "=" + file + "'";
    std::string report;
    int status = -1;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) report += buffer;
        status = pclose(pipe);
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, report};
}

// The schema's output for a command: "battery gpo show" and "battery gpo" are battery_gpo.
std::string OutputOf(std::string command) {
    if (command.ends_with(" show")) command.resize(command.size() - 5);
    for (char& c : command) {
        if (c == ' ' || c == '-') c = '_';
    }
    return command;
}

std::vector<std::string> Split(const std::string& command) {
    std::vector<std::string> words;
    std::istringstream split(command);
    for (std::string word; split >> word;) words.push_back(word);
    return words;
}

class JsonSchemaTest : public CliTest {
protected:
    static void SetUpTestSuite() {
        for (const ToolCommand& command : ListCommands()) {
            // The event lines and the history have their own checks.
            if (command.help.find("--json") != std::string::npos && command.path != "events" &&
                !command.path.starts_with("history"))
                commands_.push_back(command.path);
        }
    }

    // Runs every --json command (or those `only` names) and checks what each printed.
    void ExpectValidOutputs(const std::string& state, const std::vector<std::string>& only = {}) {
        SCOPED_TRACE(state);
        std::vector<std::pair<std::string, std::string>> documents;
        for (const std::string& command : only.empty() ? commands_ : only) {
            std::vector<std::string> args = Split(command);
            if (command == "gsensor read") args.insert(args.end(), {"POWER_CTL", "3"});
            args.push_back("--json");
            const Finished finished = Run(args);
            EXPECT_NE(finished.exit_code, 2) << command << ": " << finished.err;
            const std::string file = testing::TempDir() + "morvane-json-" + std::to_string(documents.size()) + ".json";
            std::ofstream(file) << finished.out;
            documents.emplace_back(OutputOf(command), file);
            documents.emplace_back("", file);  // and as the schema's root takes any document
        }
        const Validation validation = Validate(documents);
        EXPECT_EQ(validation.exit_code, 0) << validation.report;
    }

    static std::vector<std::string> commands_;
};

std::vector<std::string> JsonSchemaTest::commands_;

TEST_F(JsonSchemaTest, TheToolHasJsonOutputsForEveryPart) {
    // The walk through the help found the reading commands and every noun's show.
    EXPECT_GE(commands_.size(), 40u);
    for (const char* command :
         {"status", "info", "poe", "battery", "battery gpo show", "gsensor read", "wwan", "wwan show"}) {
        EXPECT_NE(std::find(commands_.begin(), commands_.end(), command), commands_.end()) << command;
    }
}

TEST_F(JsonSchemaTest, TheCheckRefusesWhatTheSchemaDoesNotDescribe) {
    const std::string file = testing::TempDir() + "morvane-json-wrong.json";
    const std::pair<std::string, std::string> wrong[] = {
        {"wwan", R"({"wwan1": 1, "wwan1_wakeup": false, "wwan2": true})"},      // a switch as a number
        {"wwan", R"({"wwan1": true, "wwan2": true})"},                          // a key missing
        {"watchdog", R"({"enabled": true, "timeout_s": 60, "time_out": 60})"},  // a key too many
        {"pcie_mode", R"({"pcie_mode": "SATA", "pcie_mode_code": "0"})"},       // a code as text
        {"event", R"({"time": "2024-03-05T09:07:02+01:00", "event": "sleep_key", "value": 1})"},
        // The root takes only documents that are one of the outputs.
        {"", "42"},
        {"", "{}"},
        {"", "[]"},
        {"", R"("status")"},
        {"", R"({"enabled": true, "timeout_s": 60, "time_out": 60})"},
    };
    for (const auto& [output, document] : wrong) {
        SCOPED_TRACE(output + ": " + document);
        std::ofstream(file) << document;
        EXPECT_EQ(Validate({{output, file}}).exit_code, 1);
    }
}

TEST_F(JsonSchemaTest, EveryOutputIsValidOnTheBoardAsItStarts) { ExpectValidOutputs("as it starts"); }

TEST_F(JsonSchemaTest, EveryOutputIsValidOnAChangedBoard) {
    board.Model([](BoardModel& m) {
        m.ignition = 0;
        m.SetSupplyDecivolts(245);
        m.settings.watchdog_control = 0x80;
        m.settings.sim_select = {1, 1};
        m.settings.delay_option = 0xFF;
        m.settings.pcie_mode = 1;
        m.poe.Attach(6, 2, 5);
        m.exbat.settings.delay_option = 5;
    });
    ExpectValidOutputs("changed");
}

TEST_F(JsonSchemaTest, EveryOutputIsValidWhenEveryQueryFails) {
    board.SetFault("all", {FaultKind::kWrongLength});
    ExpectValidOutputs("every reply of the wrong length");
}

TEST_F(JsonSchemaTest, EveryOutputIsValidWithoutTheBatteryModule) {
    board.Model([](BoardModel& m) { m.exbat.present = false; });
    ExpectValidOutputs("no battery module", {"status", "battery", "battery show", "battery gpo", "battery delay show"});
}

TEST_F(JsonSchemaTest, EveryOutputIsValidWhenTheBoardSendsCodesWithoutAMeaning) {
    board.Model([](BoardModel& m) {
        m.settings.gps = 3;
        m.power_type = 7;
        m.settings.sim_select = {5, 9};
        m.poe.SetPort(2, {.detection = 7, .class_code = 5, .watts = 0});
    });
    ExpectValidOutputs("codes without a meaning", {"status", "system", "gps", "sim", "poe"});
}

TEST_F(JsonSchemaTest, AStoppedReportIsValidToo) {
    board.SetFault("all", {FaultKind::kNoReply});
    ExpectValidOutputs("a silent board", {"status"});
    board.faults().ClearAll();
    board.SetFault("GetWiFiStatus", {FaultKind::kHangUp});
    ExpectValidOutputs("the line going away", {"status"});
}

TEST_F(JsonSchemaTest, EveryEventLineIsValid) {
    board.requests().Clear();
    auto events =
        std::make_unique<MorvaneProcess>(std::vector<std::string>{"events", "--json", "--count", "4"}, board.port());
    for (int i = 0; i < 1000 && Requests().empty(); ++i) std::this_thread::sleep_for(10ms);
    board.SendKey();
    board.SendSystemAlarm(0xFF);
    board.SendBatteryEvent(0x0F);
    board.SendBatteryEvent(0x00);
    const Finished finished = events->Wait();
    ASSERT_EQ(finished.exit_code, 0) << finished.err;
    const std::string file = testing::TempDir() + "morvane-events.jsonl";
    std::ofstream(file) << finished.out;
    const Validation validation = Validate({{"event", file}});
    EXPECT_EQ(validation.exit_code, 0) << validation.report << finished.out;
}

}  // namespace
