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

// Callbacks of all three kinds and a second caller keep the line full, each with a query
// of its own, beside a measured caller. With the line taken in the order it was asked
// for, a thread that has just let go draws its next turn behind the others already
// waiting, so the board never sees one thread's query twice in a row while four others
// want the line (a third time only when a busy machine has descheduled all the others
// at once). A lock without order lets a thread that has just let go take it again, for
// as long as it keeps asking. The measured caller's waits are printed.
std::atomic<bool> g_busy{false};

template <int32_t (*query)(int32_t*)>
void CallWhileBusy() {
    while (g_busy) {
        int32_t value = 0;
        (void)query(&value);
    }
}

TEST_F(ConcurrentExports, CallersGetTheLineInTheOrderTheyAsked) {
    constexpr int kMeasuredCalls = 300;
    for (const uint8_t code : {0x02, 0x18, 0x1B, 0x36, 0x37}) board().Reply({0x00, 0x02, code}, {0x01});
    g_busy = true;
    RegisterKeyCallBackFunction([] { CallWhileBusy<GetGPSStatus>(); });
    RegisterSystemAlarmCallBackFunction([](uint8_t) { CallWhileBusy<GetRTCStatus>(); });
    ExBat_RegisterBatteryCallBackFunction([](uint8_t) { CallWhileBusy<GetWakeOnLanStatus>(); });
    ASSERT_TRUE(board().SendFrame(kKeyEvent, {kSleepKey}));
    ASSERT_TRUE(board().SendFrame(kAlarmEvent, {0x01}));
    ASSERT_TRUE(board().SendFrame(kTunnel, BatteryEvent(0x01)));
    std::jthread second_caller(CallWhileBusy<GetExternal12VStatus>);
    ASSERT_TRUE(board().WaitForRequests(100));
    double longest_ms = 0;
    int failed = 0;
    for (int i = 0; i < kMeasuredCalls; ++i) {
        const auto asked = std::chrono::steady_clock::now();
        int32_t revision = 0;
        failed += GetHWVersion(&revision) != RC_SUCCESS || revision != 0x01;
        longest_ms = std::max(
            longest_ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
    }
    g_busy = false;
    second_caller.join();
    RegisterKeyCallBackFunction(nullptr);
    RegisterSystemAlarmCallBackFunction(nullptr);
    ExBat_RegisterBatteryCallBackFunction(nullptr);
    const auto requests = board().Requests();
    int longest_run = 0, run = 0, measured = 0;
    for (std::size_t at = 0; at < requests.size(); ++at) {
        measured += requests[at].command == 0x02;
        run = at > 0 && requests[at].command == requests[at - 1].command ? run + 1 : 1;
        if (requests[at].command != 0x02) longest_run = std::max(longest_run, run);
    }
    std::printf("longest wait of the measured caller %.2f ms; longest run of one other thread's query %d\n", longest_ms,
                longest_run);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(measured, kMeasuredCalls);
    EXPECT_LE(longest_run, 3) << "a thread took the line again and again while others had asked for it";
}

}  // namespace
