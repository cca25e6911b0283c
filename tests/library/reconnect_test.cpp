// Connecting again while another thread's call waits on a silent board: the waiting call
// ends at once with RC_TIMEOUT, and the new Connect finds the port free, whether it
// comes from another thread, after a Disconnect, from an event callback or during a
// battery-module call. Then a free-for-all of connects, disconnects and calls in which
// no Connect may fail.
#include "connected_fixture.h"
#include "protocol_bytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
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
    // has seen its request, `reconnect` runs on this thread.
    Round WhileACallWaits(std::function<int32_t()> call, std::chrono::milliseconds delay,
                          const std::function<int32_t()>& reconnect) {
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
            const Round r = WhileACallWaits(McuVersion, std::chrono::milliseconds(round % 21), way.reconnect);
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
        const Round r = WhileACallWaits(BatteryVersion, std::chrono::milliseconds(delay), &Connect);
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
        const Round r = WhileACallWaits(McuVersion, std::chrono::milliseconds(delay), [&] {
            EXPECT_TRUE(board().SendFrame(kKeyEvent, {kSleepKey}));
            return promise.get_future().get();
        });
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
