// Connecting again while another thread's call waits on a silent board: the waiting call
// ends at once with RC_TIMEOUT, and the new Connect finds the port free, whether it
// comes from another thread, after a Disconnect, from an event callback or during a
// battery-module call. Then a free-for-all of connects, disconnects and calls in which
// no Connect may fail.
#include "connected_fixture.h"
#include "protocol_bytes.h"
#include "test_processes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace morvane::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Far below the 1000 ms wait: the call ended because of the reconnect, not its time limit.
constexpr auto kEndsAtOnce = 300ms;

struct Round {
    int32_t connected;
    int32_t call;
    Clock::duration call_after_reconnect;
};

class ReconnectTest : public ConnectedTest {
protected:
    // One round: `call` is sent to the silent board and waits; `delay` after the board
    // has seen its request, `reconnect` runs on this thread; then the board sends
    // `late_answer`, the answer it owed, which the next round's call must not take (and
    // which lets the line settle at once rather than after the call's whole wait).
    Round WhileACallWaits(std::function<int32_t()> call, std::chrono::milliseconds delay,
                          const std::function<int32_t()>& reconnect, const Bytes& late_answer) {
        const std::size_t seen = board().Requests().size();
        auto waiting = std::async(std::launch::async, [call = std::move(call)] {
            const int32_t result = call();
            return std::pair{result, Clock::now()};
        });
        EXPECT_TRUE(board().WaitForRequests(seen + 1));
        std::this_thread::sleep_for(delay);
        const int32_t connected = reconnect();
        const auto reconnected = Clock::now();
        const auto [result, ended] = waiting.get();
        EXPECT_TRUE(board().Send(late_answer));
        return {connected, result, ended - reconnected};
    }
};

int32_t McuVersion() {
    int32_t version = 0;
    return GetMCUVersion(&version);
}

int32_t BatteryVersion() {
    int32_t version = 0;
    return ExBat_GetMCUVersion(&version);
}

const Bytes kLateMcuVersion = Wire(kMcuVersion, {0x2A});
const Bytes kLateBatteryVersion = Wire(kTunnel, Carried(Inner(kModule, kQuery, 0x01, {0x0C}), 0x00));

// The delays, in milliseconds, after which a round reconnects while its call waits.
// Through the daemon each round's request stays on the line for its whole wait after the
// reconnect, so that the next round's waits behind it: there a sample of them.
std::vector<int> ReconnectDelays() {
    std::vector<int> delays;
    for (int delay = 0; delay < 20; delay += DaemonUnderTest().empty() ? 1 : 4) delays.push_back(delay);
    return delays;
}

int32_t DisconnectThenConnect() {
    Disconnect();
    return Connect();
}

}  // namespace

TEST_F(ReconnectTest, ConnectWhileACallWaitsOnASilentBoard) {
    const struct {
        const char* name;
        int32_t (*reconnect)();
    } ways[] = {{"Connect", &Connect}, {"Disconnect then Connect", &DisconnectThenConnect}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        int failed_connects = 0, late_calls = 0, other_results = 0;
        for (int round = 0; round < 1000; ++round) {
            const Round r =
                WhileACallWaits(McuVersion, std::chrono::milliseconds(round % 21), way.reconnect, kLateMcuVersion);
            failed_connects += r.connected != RC_SUCCESS;
            other_results += r.call != RC_TIMEOUT;
            late_calls += r.call_after_reconnect > kEndsAtOnce;
            if (r.connected != RC_SUCCESS) {
                ASSERT_EQ(Connect(), RC_SUCCESS);
            }
        }
        EXPECT_EQ(failed_connects, 0);
        EXPECT_EQ(other_results, 0) << "waiting calls that did not end in RC_TIMEOUT";
        EXPECT_EQ(late_calls, 0) << "waiting calls that outlived the reconnect by " << kEndsAtOnce.count() << " ms";
    }
}

TEST_F(ReconnectTest, ConnectWhileABatteryModuleCallWaits) {
    for (int delay : ReconnectDelays()) {
        const Round r =
            WhileACallWaits(BatteryVersion, std::chrono::milliseconds(delay), &Connect, kLateBatteryVersion);
        EXPECT_EQ(r.connected, RC_SUCCESS);
        EXPECT_EQ(r.call, RC_TIMEOUT);
        EXPECT_LT(r.call_after_reconnect, kEndsAtOnce);
    }
}

// The sleep key's callback reconnects while this thread's call waits.
TEST_F(ReconnectTest, ConnectFromAnEventCallbackWhileACallWaits) {
    static std::promise<int32_t>* connected = nullptr;
    RegisterKeyCallBackFunction([] { connected->set_value(Connect()); });
    for (int delay : ReconnectDelays()) {
        std::promise<int32_t> promise;
        connected = &promise;
        const Round r = WhileACallWaits(
            McuVersion, std::chrono::milliseconds(delay),
            [&] {
                EXPECT_TRUE(board().SendFrame(kKeyEvent, {kSleepKey}));
                return promise.get_future().get();
            },
            kLateMcuVersion);
        EXPECT_EQ(r.connected, RC_SUCCESS);
        EXPECT_EQ(r.call, RC_TIMEOUT);
        EXPECT_LT(r.call_after_reconnect, kEndsAtOnce);
    }
    RegisterKeyCallBackFunction(nullptr);
}

// Callers hammer a board that answers while one thread connects and disconnects: calls
// may fail while the line changes hands, but never hang, and no Connect fails.
TEST_F(ReconnectTest, ConnectsDisconnectsAndCallsRacing) {
    board().Reply(kMcuVersion, {0x2A});
    std::atomic<bool> done{false};
    std::atomic<int> answered{0}, unexpected{0};
    std::vector<std::jthread> callers;
    for (int i = 0; i < 3; ++i) {
        callers.emplace_back([&] {
            while (!done) {
                int32_t version = 0;
                const int32_t result = GetMCUVersion(&version);
                if (result == RC_SUCCESS) {
                    answered += version == 0x2A;
                } else if (result != RC_NOT_CONNECTED && result != RC_WRITE_FAILED && result != RC_TIMEOUT) {
                    ++unexpected;
                }
            }
        });
    }
    int failed_connects = 0, rounds = 0;
    for (const auto end = Clock::now() + 3s; Clock::now() < end; ++rounds) {
        if (rounds % 3 == 0) Disconnect();
        failed_connects += Connect() != RC_SUCCESS;
        std::this_thread::sleep_for(std::chrono::milliseconds(rounds % 7));
    }
    done = true;
    callers.clear();
    EXPECT_EQ(failed_connects, 0) << "of " << rounds << " connects";
    EXPECT_EQ(unexpected, 0);
    EXPECT_GT(answered, 0);
    ASSERT_EQ(Connect(), RC_SUCCESS);
    EXPECT_EQ(McuVersion(), RC_SUCCESS);
}

// A reconnect must never hand the next call the answer its interrupted call was owed.
// The board answers each G-sensor read 50 ms after the request, with the register's own
// number: a call that gets another register's number got another call's answer. The
// rounds and the storm run in several processes at once (test_processes.h), each with
// its own board, and, in the daemon run, its own daemon.
namespace {

constexpr auto kBoardAnswersAfter = 50ms;
constexpr int kWorkers = 8;

Bytes RegisterAnswer(const Bytes& request) {
    return request.empty() ? Bytes{} : Bytes{0x00, request[0]};  // a leading byte, then the "register"
}

// What a read gave: RC_SUCCESS with the register's own number, kWrongAnswer with
// another's; other results as the call returned them.
constexpr int32_t kWrongAnswer = -1000;
int32_t ReadRegister(int32_t first) {
    uint8_t value = 0xFF;
    const int32_t result = GetGsensorData(first, &value, 1);
    if (result != RC_SUCCESS) return result;
    return value == first ? RC_SUCCESS : kWrongAnswer;
}

long EnvNumber(const char* name, long otherwise) {
    const char* text = std::getenv(name);
    return text ? std::atol(text) : otherwise;
}

class CrossWorker : public ConnectedTest {
protected:
    void SetUp() override {
        ConnectedTest::SetUp();
        board().Answer(kGsensorRead, RegisterAnswer, kBoardAnswersAfter);
    }
};

}  // namespace

// Rounds: A reads register 10 and waits; 10 ms after the board has its request, this
// thread disconnects and connects again, which ends A's wait; then B reads register 20.
TEST_F(CrossWorker, DISABLED_Rounds) {
    const long rounds = EnvNumber("CROSS_ROUNDS", 10);
    long wrong = 0, failed = 0;
    for (long round = 0; round < rounds; ++round) {
        const std::size_t seen = board().Requests().size();
        auto waiting = std::async(std::launch::async, [] { return ReadRegister(10); });
        if (!board().WaitForRequests(seen + 1)) ++failed;
        std::this_thread::sleep_for(10ms);
        Disconnect();
        if (Connect() != RC_SUCCESS) ++failed;
        wrong += waiting.get() == kWrongAnswer;
        const int32_t next = ReadRegister(20);
        wrong += next == kWrongAnswer;
        failed += next != RC_SUCCESS && next != kWrongAnswer;
    }
    std::printf("wrong=%ld failed=%ld\n", wrong, failed);
}

// A storm: two threads read registers in turn while a third reconnects at random moments.
TEST_F(CrossWorker, DISABLED_Storm) {
    const auto length = std::chrono::milliseconds(EnvNumber("CROSS_STORM_MS", 1000));
    std::atomic<bool> done{false};
    std::atomic<long> wrong{0}, answered{0};
    std::vector<std::jthread> callers;
    for (int first : {10, 20}) {
        callers.emplace_back([&, first] {
            for (int32_t reg = first; !done; reg = reg == first ? first + 1 : first) {
                const int32_t result = ReadRegister(reg);
                wrong += result == kWrongAnswer;
                answered += result == RC_SUCCESS;
            }
        });
    }
    long reconnects = 0;
    for (const auto end = Clock::now() + length; Clock::now() < end; ++reconnects) {
        std::this_thread::sleep_for(std::chrono::milliseconds(reconnects * 7 % 60));
        if (reconnects % 2 == 0) Disconnect();
        (void)Connect();
    }
    done = true;
    callers.clear();
    std::printf("wrong=%ld answered=%ld reconnects=%ld\n", wrong.load(), answered.load(), reconnects);
}

TEST(ReconnectCross, ThousandRoundsGiveNoCallAnotherCallsAnswer) {
    const auto runs =
        RunWorkers("CrossWorker.DISABLED_Rounds", kWorkers, {"CROSS_ROUNDS=" + std::to_string(1000 / kWorkers)});
    EXPECT_EQ(SumOf(runs, "failed"), 0) << runs.front().out;
    EXPECT_EQ(SumOf(runs, "wrong"), 0) << "wrong answers in 1000 rounds; one process: " << runs.front().out;
}

TEST(ReconnectCross, StormGivesNoCallAnotherCallsAnswer) {
    // CROSS_STORM_MS in the environment makes the storm of each process longer.
    const long each = EnvNumber("CROSS_STORM_MS", 30000 / kWorkers);
    const auto runs = RunWorkers("CrossWorker.DISABLED_Storm", kWorkers, {"CROSS_STORM_MS=" + std::to_string(each)});
    EXPECT_GT(SumOf(runs, "answered"), 0) << runs.front().out;
    EXPECT_EQ(SumOf(runs, "wrong"), 0) << "wrong answers in " << kWorkers << " storms of " << each
                                       << " ms; one process: " << runs.front().out;
}
