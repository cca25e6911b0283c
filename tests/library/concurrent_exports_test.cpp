// Exports called from several threads at once: each caller gets its own reply, and the
// calls reach the board one at a time.
#include "connected_fixture.h"
#include "protocol_bytes.h"

#include <gtest/gtest.h>

#include <chrono>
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

}  // namespace
