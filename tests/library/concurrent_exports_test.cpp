// Exports called from several threads at once: each caller gets its own reply, the
// calls reach the board one at a time, and in the order they were made.
#include "connected_fixture.h"
#include "protocol_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>
#include <vector>

using namespace morvane::test;
using namespace std::chrono_literals;

namespace {

class ConcurrentExports : public ConnectedTest {};

TEST_F(ConcurrentExports, EachThreadGetsItsOwnRepliesOneRequestAtATime) {
    constexpr int kRounds = 10;
    // The two MCU queries have the same shape, so only their values tell their replies apart.
    const std::map<Key, Bytes> replies = {
        {{0x00, 0x02, 0x01}, {0x11}},
        {{0x00, 0x02, 0x02}, {0x22}},
        {{0x0B, 0x02, 0x04}, {0x33, 0x44}},
        {{0x00, 0x03, 0x1D}, {0x05}},
    };
    std::vector<std::function<bool()>> callers = {
        [] {
            int32_t version = 0;
            return GetMCUVersion(&version) == RC_SUCCESS && version == 0x11;
        },
        [] {
            int32_t revision = 0;
            return GetHWVersion(&revision) == RC_SUCCESS && revision == 0x22;
        },
        [] {
            int32_t first = 0, second = 0;
            return GetPSEFWVersion(&first, &second) == RC_SUCCESS && first == 0x33 && second == 0x44;
        },
        [] { return SetWatchdogTimer(60) == 5; },
    };
    const std::size_t total = callers.size() * kRounds;

    // The board answers each request after a pause in which the other callers, all
    // ready to send, would be seen if they could get onto the line.
    bool overlapped = false;
    std::thread answering([&] {
        for (std::size_t n = 1; n <= total && board().WaitForRequests(n); ++n) {
            std::this_thread::sleep_for(5ms);
            const auto requests = board().Requests();
            overlapped |= requests.size() > n;
            const auto& request = requests[n - 1];
            const Key key{request.target, request.kind, request.command};
            board().SendFrame(key, replies.at(key));
        }
    });
    std::vector<int> mismatches(callers.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < callers.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < kRounds; ++round) mismatches[i] += !callers[i]();
        });
    }
    for (std::thread& thread : threads) thread.join();
    answering.join();

    EXPECT_EQ(mismatches, std::vector<int>(callers.size(), 0));
    EXPECT_FALSE(overlapped) << "a second request went out before the first was answered";
    EXPECT_EQ(board().Requests().size(), total);
}

// Callbacks of all three kinds and a second caller keep the line full; the measured
// caller, one of five threads that want the line, must never wait behind more than the
// calls already asked for. The calls the board sees between the moment it asks and its
// own request are the four others' (and the one on the line when it asked, which the
// board may not have recorded yet), and a few more when a busy machine deschedules it
// between looking and drawing its turn; time spent between its calls is not counted. A
// lock without order lets a thread that has just let go take it again, for as long as it
// keeps asking: a thousand calls and more went ahead with one.
std::atomic<bool> g_busy{false};

void CallWhileBusy() {
    while (g_busy) {
        int32_t version = 0;
        (void)GetMCUVersion(&version);
    }
}

TEST_F(ConcurrentExports, CallersGetTheLineInTheOrderTheyAsked) {
    constexpr int kCompetitors = 4, kMeasuredCalls = 300;
    board().Reply({0x00, 0x02, 0x01}, {0x11});
    board().Reply({0x00, 0x02, 0x02}, {0x22});
    g_busy = true;
    RegisterKeyCallBackFunction([] { CallWhileBusy(); });
    RegisterSystemAlarmCallBackFunction([](uint8_t) { CallWhileBusy(); });
    ExBat_RegisterBatteryCallBackFunction([](uint8_t) { CallWhileBusy(); });
    ASSERT_TRUE(board().SendFrame(kKeyEvent, {kSleepKey}));
    ASSERT_TRUE(board().SendFrame(kAlarmEvent, {0x01}));
    ASSERT_TRUE(board().SendFrame(kTunnel, BatteryEvent(0x01)));
    std::jthread second_caller(CallWhileBusy);
    ASSERT_TRUE(board().WaitForRequests(100));
    double longest_ms = 0;
    int failed = 0;
    std::vector<std::size_t> seen_when_asked;
    for (int i = 0; i < kMeasuredCalls; ++i) {
        seen_when_asked.push_back(board().Requests().size());
        const auto asked = std::chrono::steady_clock::now();
        int32_t revision = 0;
        failed += GetHWVersion(&revision) != RC_SUCCESS || revision != 0x22;
        longest_ms = std::max(
            longest_ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
    }
    g_busy = false;
    second_caller.join();
    RegisterKeyCallBackFunction(nullptr);
    RegisterSystemAlarmCallBackFunction(nullptr);
    ExBat_RegisterBatteryCallBackFunction(nullptr);
    const auto requests = board().Requests();
    int most_ahead = 0, measured = 0;
    for (std::size_t at = 0; at < requests.size(); ++at) {
        if (requests[at].command != 0x02) continue;
        if (measured < kMeasuredCalls) {
            const std::size_t asked_at = seen_when_asked[static_cast<std::size_t>(measured)];
            most_ahead = std::max(most_ahead, static_cast<int>(at > asked_at ? at - asked_at : 0));
        }
        ++measured;
    }
    std::printf("longest wait of the measured caller %.2f ms, behind at most %d calls\n", longest_ms, most_ahead);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(measured, kMeasuredCalls);
    EXPECT_LE(most_ahead, 4 * kCompetitors) << "calls that went before the measured caller's, which had asked first";
}

}  // namespace
