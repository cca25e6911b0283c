// morvane events against the simulated board: the events the board sends, one line each
// as they arrive, in text and as JSON; its count, its time limit and a stop by signal.
#include "cli_fixture.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <memory>
#include <thread>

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

class EventsCommandTest : public CliTest {
protected:
    // Starts the command and returns once it listens: it asks the board for its MCU
    // version when its callbacks are in place, so events sent after that reach it.
    std::unique_ptr<MorvaneProcess> Listen(const std::vector<std::string>& args) {
        board.requests().Clear();
        auto process = std::make_unique<MorvaneProcess>(args, board.port());
        for (int i = 0; i < 1000; ++i) {
            const auto names = Requests();
            if (std::find(names.begin(), names.end(), "GetMCUVersion") != names.end()) return process;
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "morvane events never asked the board";
        return process;
    }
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
    EXPECT_NE(short_of_two.err.find("morvane: events: 1 of 2 events within 2 s"), std::string::npos) << short_of_two.err;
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

TEST_F(EventsCommandTest, ASilentBoardFailsAtOnceInsteadOfWaitingForever) {
    board.SetFault("all", {FaultKind::kNoReply});
    const Finished finished = Run({"events"});
    EXPECT_EQ(finished.exit_code, 1);
    EXPECT_NE(finished.err.find("morvane: GetMCUVersion: RC_TIMEOUT: "), std::string::npos) << finished.err;
}

}  // namespace
