// How a reply reaches a waiting caller over a real pty: the caller reads the line
// itself while it waits, so these check what that could break: events that come during
// a call, replies of other commands around two callers, a late reply around the next call, replies and events split
// over many reads and over the hand-over between the caller and the receive thread, a disconnect or unplug in the
// middle of a reply, and that the receive thread sleeps through calls.
#include "connected_fixture.h"
#include "event_recorder.h"
#include "process_threads.h"
#include "protocol_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace morvane::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr Key kPowerType{kMcu, kQuery, 0x10};

class ReplyWaitTest : public ConnectedTest {
protected:
    void SetUp() override {
        g_seen.Clear();
        RegisterSystemAlarmCallBackFunction(&RecordAlarm);
        ConnectedTest::SetUp();
    }
    void TearDown() override {
        RegisterSystemAlarmCallBackFunction(nullptr);
        ConnectedTest::TearDown();
    }

    // Sends `bytes` one at a time, `gap` apart.
    void Trickle(const Bytes& bytes, std::chrono::milliseconds gap) {
        for (uint8_t b : bytes) {
            ASSERT_TRUE(board().Send(Bytes{b}));
            std::this_thread::sleep_for(gap);
        }
    }
};

bool AlarmSeen(uint8_t flags) {
    return g_seen.WaitUntil(
        [flags](const EventRecord& r) { return std::find(r.alarms.begin(), r.alarms.end(), flags) != r.alarms.end(); });
}

long VoluntarySwitches(pid_t thread) {
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    }
    return -1;
}

// The time a thread has run, from the scheduler's accounting.
std::chrono::nanoseconds RunTime(pid_t thread) {
    std::ifstream schedstat("/proc/self/task/" + std::to_string(thread) + "/schedstat");
    long long ns = -1;
    schedstat >> ns;
    return std::chrono::nanoseconds(ns);
}

}  // namespace

// The board sends an alarm and answers only once the alarm's callback has run: the
// call can succeed only if the event reached its callback, on a thread of its own,
// while the call was still waiting.
TEST_F(ReplyWaitTest, EventInTheMiddleOfACallIsDeliveredAtOnce) {
    std::thread board_side([this] {
        ASSERT_TRUE(board().WaitForRequests(1));
        ASSERT_TRUE(board().SendFrame(kAlarmEvent, {0x04}));
        if (AlarmSeen(0x04)) board().SendFrame(kMcuVersion, {0x2A});
    });
    int32_t version = 0;
    EXPECT_EQ(GetMCUVersion(&version), RC_SUCCESS);
    EXPECT_EQ(version, 0x2A);
    board_side.join();
}

// Each answer comes behind the other command's answer. Two threads call at once, over
// and over: neither ever takes the other's reply, whichever thread reads the line.
TEST_F(ReplyWaitTest, TwoCallersWhoseRepliesArriveInTheOppositeOrder) {
    board().ReplyRaw(kMcuVersion, Concat({Wire(kPowerType, {0x66}), Wire(kMcuVersion, {0x11})}));
    board().ReplyRaw(kPowerType, Concat({Wire(kMcuVersion, {0x77}), Wire(kPowerType, {0x22})}));
    constexpr int kCalls = 200;
    std::atomic<int> wrong{0};
    std::thread other([&] {
        for (int i = 0; i < kCalls; ++i) {
            int32_t type = 0;
            if (GetPowerType(&type) != RC_SUCCESS || type != 0x22) ++wrong;
        }
    });
    for (int i = 0; i < kCalls; ++i) {
        int32_t version = 0;
        if (GetMCUVersion(&version) != RC_SUCCESS || version != 0x11) ++wrong;
    }
    other.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The board answers after its caller stopped waiting, and answers the next call of the
// same command later still: the late answer comes while that call waits, unless the line
// is left to settle before it goes out. Frames carry no sequence number, so only that
// keeps the late answer from being taken for the next call's.
TEST_F(ReplyWaitTest, ALateAnswerIsNotTheNextCallsAnswer) {
    board().Reply(kMcuVersion, {0x11}, 1150ms);
    int32_t version = 0;
    EXPECT_EQ(GetMCUVersion(&version), RC_TIMEOUT);
    board().Reply(kMcuVersion, {0x22}, 300ms);
    EXPECT_EQ(GetMCUVersion(&version), RC_SUCCESS);
    EXPECT_EQ(version, 0x22);
}

TEST_F(ReplyWaitTest, ReplySplitAcrossManyReads) {
    const Bytes reply = Concat({{0x00, 0x55}, Wire(kMcuVersion, {0xF1})});  // noise, an escaped payload byte
    std::thread board_side([&] {
        ASSERT_TRUE(board().WaitForRequests(1));
        Trickle(reply, 3ms);
    });
    int32_t version = 0;
    EXPECT_EQ(GetMCUVersion(&version), RC_SUCCESS);
    EXPECT_EQ(version, 0xF1);
    board_side.join();
}

// The first half of an alarm comes while no call waits, the rest during a call, in
// front of the call's reply: the frame is completed across the hand-over and both the
// event and the answer arrive. Then the reverse: a call's reader leaves half an event,
// which the receive thread completes.
TEST_F(ReplyWaitTest, FramesSplitAcrossTheHandOverOfTheLine) {
    const Bytes alarm = Wire(kAlarmEvent, {0x08});
    const std::size_t half = alarm.size() / 2;
    ASSERT_TRUE(board().Send(Bytes(alarm.begin(), alarm.begin() + half)));
    std::this_thread::sleep_for(50ms);  // read by the receive thread meanwhile
    board().ReplyRaw(kMcuVersion, Concat({Bytes(alarm.begin() + half, alarm.end()), Wire(kMcuVersion, {0x2B})}));
    int32_t version = 0;
    ASSERT_EQ(GetMCUVersion(&version), RC_SUCCESS);
    EXPECT_EQ(version, 0x2B);
    EXPECT_TRUE(AlarmSeen(0x08));

    const Bytes second = Wire(kAlarmEvent, {0x10});
    board().ReplyRaw(kMcuVersion, Concat({Wire(kMcuVersion, {0x2C}), Bytes(second.begin(), second.begin() + half)}));
    ASSERT_EQ(GetMCUVersion(&version), RC_SUCCESS);
    EXPECT_EQ(version, 0x2C);
    ASSERT_TRUE(board().Send(Bytes(second.begin() + half, second.end())));
    EXPECT_TRUE(AlarmSeen(0x10));
}

// Half a reply is on the line when the connection ends: the wait ends at once, and the
// half frame does not spoil the first reply of the next connection.
TEST_F(ReplyWaitTest, DisconnectOrUnplugInTheMiddleOfAReply) {
    for (const bool unplug : {false, true}) {
        SCOPED_TRACE(unplug ? "unplug" : "disconnect");
        ScriptedBoard line;
        ASSERT_EQ(ConnectPort(line.port().c_str()), RC_SUCCESS);
        const Bytes reply = Wire(kMcuVersion, {0x2D});
        std::thread board_side([&] {
            ASSERT_TRUE(line.WaitForRequests(1));
            ASSERT_TRUE(line.Send(Bytes(reply.begin(), reply.begin() + 3)));
            std::this_thread::sleep_for(50ms);
            if (unplug) {
                line.Hangup();
            } else {
                Disconnect();
            }
        });
        int32_t version = -1;
        const auto start = Clock::now();
        EXPECT_EQ(GetMCUVersion(&version), RC_TIMEOUT);
        EXPECT_LT(Clock::now() - start, 900ms) << "the call waited for its time limit";
        board_side.join();
        EXPECT_EQ(version, -1);
        Disconnect();

        ScriptedBoard fresh;
        ASSERT_EQ(ConnectPort(fresh.port().c_str()), RC_SUCCESS);
        fresh.Reply(kMcuVersion, {0x2E});
        EXPECT_EQ(GetMCUVersion(&version), RC_SUCCESS);
        EXPECT_EQ(version, 0x2E);
        Disconnect();
    }
}

// The caller reads its own reply: the receive thread is not woken by a call, since each
// call takes the line out of the receive thread's interest for its turn. So it sleeps
// through the calls (one switch per call would be a hand-off each; a few are allowed
// for noise), and it runs for a small part of their time (a thread that spins runs for
// most of it).
TEST_F(ReplyWaitTest, ReceiveThreadSleepsThroughCalls) {
    Disconnect();
    const std::set<pid_t> before = ThreadIds();
    ASSERT_EQ(ConnectPort(line().c_str()), RC_SUCCESS);
    std::vector<pid_t> added;
    for (pid_t id : ThreadIds()) {
        if (!before.contains(id)) added.push_back(id);
    }
    ASSERT_EQ(added.size(), 1u);
    const pid_t receiver = added[0];
    board().Reply(kMcuVersion, {0x2F});
    std::this_thread::sleep_for(20ms);
    const long switches = VoluntarySwitches(receiver);
    const auto ran = RunTime(receiver);
    constexpr int kCalls = 200;
    const auto began = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
        int32_t version = 0;
        ASSERT_EQ(GetMCUVersion(&version), RC_SUCCESS);
    }
    const auto took = Clock::now() - began;
    EXPECT_LT(VoluntarySwitches(receiver) - switches, 10) << "switches of the receive thread in " << kCalls << " calls";
    EXPECT_LT(RunTime(receiver) - ran, took / 4) << "the receive thread ran meanwhile";
}
