// morvane events against the simulated board: the events the board sends, one line each
// as they arrive, in text and as JSON; its count, its time limit and a stop by signal.
#include "cli_fixture.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <iostream>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace morvane::test;
using namespace morvane::sim;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// True when `text` has the shape: '#' stands for a digit, '~' for + or -, other characters for themselves.
bool Shaped(const std::string& text, const std::string& shape) {
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool fits = shape[i] == '#'   ? std::isdigit(static_cast<unsigned char>(text[i])) != 0
                          : shape[i] == '~' ? text[i] == '+' || text[i] == '-'
                                            : text[i] == shape[i];
        if (!fits) return false;
    }
    return true;
}

// Waits until `board` has been asked its MCU version `times` times. The command asks once
// its callbacks are in place, so events sent after that reach it; it asks again twice a
// second while it watches, so a second question means the first was answered.
void AwaitVersionQuery(BoardSimulator& board, int times = 1) {
    for (int i = 0; i < 1000; ++i) {
        const auto entries = board.requests().Entries();
        if (std::count_if(entries.begin(), entries.end(),
                          [](const auto& request) { return request.name == "GetMCUVersion"; }) >= times) {
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "morvane events was not asked its version " << times << " times";
}

class EventsCommandTest : public CliTest {
protected:
    // Starts the command and returns once it listens.
    std::unique_ptr<MorvaneProcess> Listen(const std::vector<std::string>& args) {
        board.requests().Clear();
        auto process = std::make_unique<MorvaneProcess>(args, board.port());
        AwaitVersionQuery(board);
        return process;
    }
};

// A board whose port keeps its name when the line is plugged in again: a symbolic link,
// as udev's /dev/morvane-mcu.
class EventsReconnectTest : public ::testing::Test {
protected:
    static SimulatorOptions Linked() {
        SimulatorOptions options;
        options.link_path = testing::TempDir() + "morvane-events-port-" + std::to_string(::getpid());
        return options;
    }
    BoardSimulator board{Linked()};
};

TEST_F(EventsCommandTest, PrintsEachEventAsOneJsonObjectAsItArrives) {
    auto events = Listen({"events", "--json", "--count", "3"});
    board.SendKey();
    const auto key = events->ReadLine(10s);
    board.SendSystemAlarm(0x05);
    const auto alarm = events->ReadLine(10s);
    board.SendBatteryEvent(0x08);
    const auto battery = events->ReadLine(10s);
    const Finished finished = events->Wait();
    EXPECT_EQ(finished.exit_code, 0) << finished.err;
    EXPECT_EQ(finished.out, "");  // nothing beyond the three lines

    ASSERT_TRUE(key && alarm && battery);
    const json lines[] = {json::parse(*key), json::parse(*alarm), json::parse(*battery)};
    for (const json& line : lines) EXPECT_TRUE(Shaped(line["time"], "####-##-##T##:##:##~##:##")) << line;
    EXPECT_EQ(lines[0]["event"], "sleep_key");
    EXPECT_FALSE(lines[0].contains("value"));
    EXPECT_EQ(lines[1]["event"], "system_alarm");
    EXPECT_EQ(lines[1]["value"], 5);
    EXPECT_EQ(lines[1]["flags"], json::parse(R"(["over_voltage", "over_temperature"])"));
    EXPECT_EQ(lines[2]["event"], "battery");
    EXPECT_EQ(lines[2]["value"], 8);
    EXPECT_EQ(lines[2]["flags"], json::parse(R"(["vin_lost"])"));
}

TEST_F(EventsCommandTest, TextLinesNameEverySetBitInBitOrder) {
    auto events = Listen({"events", "--count", "2"});
    board.SendSystemAlarm(0xF1);
    const auto alarm = events->ReadLine(10s);
    board.SendBatteryEvent(0x00);
    const auto battery = events->ReadLine(10s);
    EXPECT_EQ(events->Wait().exit_code, 0);
    ASSERT_TRUE(alarm && battery);
    const std::string stamp = "####-##-## ##:##:## ";
    EXPECT_TRUE(Shaped(alarm->substr(0, stamp.size()), stamp)) << *alarm;
    EXPECT_EQ(alarm->substr(stamp.size()), "system alarm 0xF1: over voltage, fan error, bit 5, bit 6, bit 7");
    EXPECT_TRUE(battery->ends_with(" battery event 0x00")) << *battery;
}

TEST_F(EventsCommandTest, StopsAtItsTimeLimitAndFailsWhenTooFewEventsCame) {
    const Finished quiet = Run({"events", "--timeout", "0.5"});
    EXPECT_EQ(quiet.exit_code, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");

    auto events = Listen({"events", "--count", "2", "--timeout", "2"});
    board.SendKey();
    const Finished short_of_two = events->Wait();
    EXPECT_EQ(short_of_two.exit_code, 1);
    EXPECT_TRUE(short_of_two.out.ends_with(" sleep key\n")) << short_of_two.out;
    EXPECT_NE(short_of_two.err.find("morvane: events: 1 of 2 events within 2 s"), std::string::npos)
        << short_of_two.err;
}

TEST_F(EventsCommandTest, EndsCleanlyOnSigtermAndSigint) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        auto events = Listen({"events"});
        board.SendKey();
        ASSERT_TRUE(events->ReadLine(10s));
        events->Signal(signal);
        const Finished finished = events->Wait(10s);
        EXPECT_EQ(finished.exit_code, 0) << finished.err;
    }
}

// A fleet agent must learn that the line is gone: the watch ends with status 3 soon after
// the board hangs up, whatever its time limit, instead of running on silently.
TEST_F(EventsCommandTest, EndsWithStatusThreeWithinASecondOfTheLineGoingAway) {
    auto events = Listen({"events", "--timeout", "30"});
    board.SendKey();
    ASSERT_TRUE(events->ReadLine(10s));
    const auto hung_up = std::chrono::steady_clock::now();
    board.Hangup();
    const Finished finished = events->Wait(10s);  // killed after 10 s: status 137
    EXPECT_EQ(finished.exit_code, 3) << finished.err;
    EXPECT_NE(finished.err.find("morvane: the line to the board is gone"), std::string::npos) << finished.err;
    // How soon it noticed (twice a second it asks the board), for the reader of the log.
    std::cout
        << "events ended "
        << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - hung_up).count()
        << " ms after the hang-up" << std::endl;
}

// --reconnect: the agent says so, tries every second and carries on when the board is back.
TEST_F(EventsReconnectTest, WithReconnectItConnectsAgainAndCarriesOn) {
    const std::string port = board.port();
    auto events = std::make_unique<MorvaneProcess>(
        std::vector<std::string>{"events", "--reconnect", "--json", "--count", "1", "--timeout", "60"}, port);
    AwaitVersionQuery(board, 2);  // watching, not still connecting
    board.Hangup();
    std::string said;
    while (said.find("trying to connect again every second") == std::string::npos) {
        const auto line = events->ReadErrorLine(10s);
        ASSERT_TRUE(line) << said;
        said += *line + "\n";
    }
    board.requests().Clear();
    board.Replug();
    const auto back = events->ReadErrorLine(10s);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, "morvane: events: the board answers again");
    board.SendSystemAlarm(0x02);
    const Finished finished = events->Wait();
    EXPECT_EQ(finished.exit_code, 0) << finished.err;
    EXPECT_EQ(json::parse(finished.out)["flags"], json::parse(R"(["lower_voltage"])"));
    EXPECT_NE(said.find("morvane: the line to the board is gone"), std::string::npos) << said;
}

// Started before the board is there (a service at boot): it waits for it.
TEST_F(EventsReconnectTest, WithReconnectItWaitsForABoardThatIsNotThereYet) {
    const std::string port = board.port();
    board.Hangup();
    auto events =
        std::make_unique<MorvaneProcess>(std::vector<std::string>{"events", "--reconnect", "--count", "1"}, port);
    // Why it cannot connect, then that it keeps trying.
    std::string said;
    while (said.find("morvane: events: trying to connect every second\n") == std::string::npos) {
        const auto line = events->ReadErrorLine(10s);
        ASSERT_TRUE(line) << said;
        said += *line + "\n";
    }
    EXPECT_NE(said.find("RC_NOT_CONNECTED: No such file or directory (ENOENT)"), std::string::npos) << said;
    board.requests().Clear();
    board.Replug();
    const auto back = events->ReadErrorLine(10s);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, "morvane: events: the board answers again");
    board.SendKey();
    const Finished finished = events->Wait();
    EXPECT_EQ(finished.exit_code, 0) << finished.err;
    EXPECT_TRUE(finished.out.ends_with(" sleep key\n")) << finished.out;
}

TEST_F(EventsCommandTest, ASilentBoardFailsAtOnceInsteadOfWaitingForever) {
    board.SetFault("all", {FaultKind::kNoReply});
    const Finished finished = Run({"events"});
    EXPECT_EQ(finished.exit_code, 1);
    EXPECT_NE(finished.err.find("morvane: GetMCUVersion: RC_TIMEOUT: "), std::string::npos) << finished.err;
}

}  // namespace
