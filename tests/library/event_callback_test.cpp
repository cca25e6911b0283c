// Event delivery over a real pty: key, alarm and battery events reach their callbacks
// on threads of their own, and only the events that should. The library's drain of
// callback threads makes "nothing was called" a firm statement: once an event behind
// the ignored ones has been delivered and no callback thread is left, any wrongly
// started callback would have run.
#include "connected_fixture.h"
#include "device_events.h"
#include "event_recorder.h"
#include "process_threads.h"
#include "protocol_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>

using namespace morvane::test;
using namespace std::chrono_literals;

namespace {

std::vector<uint8_t> Sorted(std::vector<uint8_t> values) {
    std::ranges::sort(values);
    return values;
}

// Whether `seen` is `sent` with some of it left out, the rest in its order.
bool IsSubsequence(const std::vector<uint8_t>& seen, const std::vector<uint8_t>& sent) {
    auto next = sent.begin();
    for (uint8_t value : seen) {
        next = std::find(next, sent.end(), value);
        if (next == sent.end()) return false;
        ++next;
    }
    return true;
}

class EventTest : public ConnectedTest {
protected:
    void SetUp() override {
        g_seen.Clear();
        ConnectedTest::SetUp();
    }
    void TearDown() override {
        RegisterKeyCallBackFunction(nullptr);
        RegisterSystemAlarmCallBackFunction(nullptr);
        ExBat_RegisterBatteryCallBackFunction(nullptr);
        EXPECT_TRUE(morvane::link::WaitForCallbacks(5s));
        ConnectedTest::TearDown();
    }
    void Send(Key key, const Bytes& payload) { ASSERT_TRUE(board().SendFrame(key, payload)); }
    // Every callback thread started so far has returned.
    void Drain() { ASSERT_TRUE(morvane::link::WaitForCallbacks(5s)); }
};

}  // namespace

TEST_F(EventTest, OnlyTheSleepKeyCallsTheKeyCallback) {
    RegisterKeyCallBackFunction(CountKey);
    Send(kKeyEvent, {0x80});
    Send(kKeyEvent, {0x81, 0x00});          // two-byte payload
    Send(kKeyEvent, {});                    // no payload
    Send({0x00, 0x04, 0x02}, {kSleepKey});  // another event command
    Send({0x0B, 0x04, 0x01}, {kSleepKey});  // another target
    Send(kKeyEvent, {kSleepKey});
    ASSERT_TRUE(g_seen.WaitUntil([](const EventRecord& s) { return s.keys >= 1; }));
    Drain();
    std::lock_guard lock(g_seen.mutex);
    EXPECT_EQ(g_seen.keys, 1);
}

TEST_F(EventTest, AlarmFlagsPassWhateverTheirValue) {
    RegisterSystemAlarmCallBackFunction(RecordAlarm);
    Send(kAlarmEvent, {0x00});
    Send(kAlarmEvent, {0x01, 0x02});  // two-byte payload
    Send(kAlarmEvent, {});
    Send(kAlarmEvent, {0xFF});
    ASSERT_TRUE(g_seen.WaitUntil([](const EventRecord& s) { return s.alarms.size() >= 2; }));
    Drain();
    std::lock_guard lock(g_seen.mutex);
    EXPECT_EQ(Sorted(g_seen.alarms), (std::vector<uint8_t>{0x00, 0xFF}));
}

// Alarms in bursts of five: the callback sees them one at a time and in the board's order
// (an alarm raised and cleared is never seen cleared, then raised), all on one thread that
// the connection made before the first event.
TEST_F(EventTest, AlarmsReachTheCallbackOneAtATimeInTheBoardsOrder) {
    static std::atomic<int> running{0}, overlapped{0};
    static std::mutex threads_mutex;
    static std::set<pid_t> threads;
    running = overlapped = 0;
    threads.clear();
    const std::set<pid_t> before = ThreadIds();
    RegisterSystemAlarmCallBackFunction([](uint8_t flags) {
        overlapped += running.fetch_add(1) != 0;
        {
            std::lock_guard lock(threads_mutex);
            threads.insert(gettid());
        }
        std::this_thread::sleep_for(100us);  // long enough for a second thread to overlap, if one ran
        RecordAlarm(flags);
        --running;
    });
    std::vector<uint8_t> sent;
    for (int burst = 0; burst < 40; ++burst) {
        Bytes wire;
        for (uint8_t i = 0; i < 5; ++i) {
            sent.push_back(static_cast<uint8_t>(burst * 5 + i));
            const Bytes frame = Wire(kAlarmEvent, {sent.back()});
            wire.insert(wire.end(), frame.begin(), frame.end());
        }
        ASSERT_TRUE(board().Send(wire));
    }
    ASSERT_TRUE(g_seen.WaitUntil([&](const EventRecord& s) { return s.alarms.size() == sent.size(); }, 10s));
    Drain();
    EXPECT_EQ(overlapped.load(), 0) << "alarm callbacks that ran while another was running";
    std::lock_guard lock(g_seen.mutex);
    EXPECT_EQ(g_seen.alarms, sent);
    std::lock_guard threads_lock(threads_mutex);
    ASSERT_EQ(threads.size(), 1u) << "threads the alarm callbacks ran on";
    EXPECT_TRUE(before.contains(*threads.begin())) << "the delivery thread was made by the first event, not by Connect";
}

// A key callback that does not return delays no alarm and no battery event.
TEST_F(EventTest, SlowKeyCallbackDelaysNoOtherKind) {
    static std::mutex gate_mutex;
    static std::condition_variable gate;
    static bool released = false;
    released = false;
    RegisterKeyCallBackFunction([] {
        CountKey();
        std::unique_lock lock(gate_mutex);
        gate.wait(lock, [] { return released; });
    });
    RegisterSystemAlarmCallBackFunction(RecordAlarm);
    ExBat_RegisterBatteryCallBackFunction(RecordBattery);
    Send(kKeyEvent, {kSleepKey});
    ASSERT_TRUE(g_seen.WaitUntil([](const EventRecord& s) { return s.keys == 1; }));
    Send(kKeyEvent, {kSleepKey});
    Send(kAlarmEvent, {0x02});
    Send(kTunnel, BatteryEvent(0x05));
    const bool others = g_seen.WaitUntil([](const EventRecord& s) { return !s.alarms.empty() && !s.battery.empty(); });
    {
        std::lock_guard lock(gate_mutex);
        released = true;
    }
    gate.notify_all();
    EXPECT_TRUE(others) << "an alarm or battery event waited for the key callback";
    ASSERT_TRUE(g_seen.WaitUntil([](const EventRecord& s) { return s.keys == 2; }));
    Drain();
}

// 20,000 events in one burst: each kind's callbacks in the board's order (a run without
// gaps, or with the oldest dropped and counted), and no thread of their own.
TEST_F(EventTest, BurstOfTwentyThousandEvents) {
    RegisterKeyCallBackFunction(CountKey);
    RegisterSystemAlarmCallBackFunction(RecordAlarm);
    ExBat_RegisterBatteryCallBackFunction(RecordBattery);
    constexpr int kEvents = 20000;
    Bytes wire;
    std::vector<uint8_t> alarms, battery;
    int keys = 0;
    for (int i = 0; i < kEvents; ++i) {
        const auto value = static_cast<uint8_t>(i / 3);
        const Bytes frame = i % 3 == 0   ? Wire(kKeyEvent, {kSleepKey})
                            : i % 3 == 1 ? Wire(kAlarmEvent, {value})
                                         : Wire(kTunnel, BatteryEvent(value));
        i % 3 == 0 ? ++keys : i % 3 == 1 ? (alarms.push_back(value), 0) : (battery.push_back(value), 0);
        wire.insert(wire.end(), frame.begin(), frame.end());
    }
    const std::size_t threads_before = ThreadIds().size();
    std::atomic<bool> sent{false};
    std::size_t most_threads = threads_before;
    std::thread sender([&] {
        EXPECT_TRUE(board().Send(wire));
        sent = true;
    });
    // Until the callbacks have seen every event but the ones counted as dropped.
    const auto all_in = [&] {
        uint32_t dropped[3] = {};
        EXPECT_EQ(GetDroppedEvents(&dropped[0], &dropped[1], &dropped[2]), RC_SUCCESS);
        std::lock_guard lock(g_seen.mutex);
        return sent && g_seen.keys + dropped[0] == static_cast<uint32_t>(keys) &&
               g_seen.alarms.size() + dropped[1] == alarms.size() &&
               g_seen.battery.size() + dropped[2] == battery.size();
    };
    for (const auto end = std::chrono::steady_clock::now() + 20s;
         !all_in() && std::chrono::steady_clock::now() < end;) {
        most_threads = std::max(most_threads, ThreadIds().size());
        std::this_thread::sleep_for(1ms);
    }
    sender.join();
    EXPECT_TRUE(all_in()) << "events neither delivered nor counted as dropped";
    Drain();
    EXPECT_LE(most_threads, threads_before + 1) << "threads started for the burst beside the sender's";
    std::lock_guard lock(g_seen.mutex);
    EXPECT_TRUE(IsSubsequence(g_seen.alarms, alarms)) << "alarms out of the board's order";
    EXPECT_TRUE(IsSubsequence(g_seen.battery, battery)) << "battery events out of the board's order";
}

// A callback that does not return holds its kind's queue: 1,024 events wait, and beyond
// them the oldest are dropped and counted. Once it returns the newest 1,024 follow in order.
TEST_F(EventTest, AFullQueueDropsTheOldestAndCountsThem) {
    static std::mutex gate_mutex;
    static std::condition_variable gate;
    static bool released = false;
    released = false;
    RegisterSystemAlarmCallBackFunction([](uint8_t flags) {
        RecordAlarm(flags);
        std::unique_lock lock(gate_mutex);
        gate.wait(lock, [] { return released; });
    });
    uint32_t keys = 0, alarms_before = 0, battery = 0;
    ASSERT_EQ(GetDroppedEvents(&keys, &alarms_before, &battery), RC_SUCCESS);
    Send(kAlarmEvent, {0xAA});
    ASSERT_TRUE(g_seen.WaitUntil([](const EventRecord& s) { return s.alarms.size() == 1; }));
    constexpr int kWaiting = 3000;
    Bytes wire;
    std::vector<uint8_t> values;
    for (int i = 0; i < kWaiting; ++i) {
        values.push_back(static_cast<uint8_t>(i));
        const Bytes frame = Wire(kAlarmEvent, {values.back()});
        wire.insert(wire.end(), frame.begin(), frame.end());
    }
    ASSERT_TRUE(board().Send(wire));
    Send(kKeyEvent, {kSleepKey});  // behind the alarms on the line: once dropped counts settle
    RegisterKeyCallBackFunction(CountKey);
    uint32_t alarms = 0;
    for (const auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
        ASSERT_EQ(GetDroppedEvents(&keys, &alarms, &battery), RC_SUCCESS);
        if (alarms - alarms_before == kWaiting - 1024) break;
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(alarms - alarms_before, static_cast<uint32_t>(kWaiting - 1024));
    {
        std::lock_guard lock(gate_mutex);
        released = true;
    }
    gate.notify_all();
    ASSERT_TRUE(g_seen.WaitUntil([](const EventRecord& s) { return s.alarms.size() == 1025; }));
    Drain();
    std::lock_guard lock(g_seen.mutex);
    const std::vector<uint8_t> newest(values.end() - 1024, values.end());
    EXPECT_EQ(std::vector<uint8_t>(g_seen.alarms.begin() + 1, g_seen.alarms.end()), newest);
}

// 100,000 alarms while another thread calls: every one reaches the callback once, in
// order. The board sends them in chunks of 500 as the callback keeps up, so that no
// queue ever fills.
TEST_F(EventTest, HundredThousandEventsMixedWithCalls) {
    RegisterSystemAlarmCallBackFunction(RecordAlarm);
    board().Reply(kMcuVersion, {0x2A});
    std::atomic<bool> done{false};
    std::atomic<int> calls{0}, failed{0};
    std::jthread caller([&] {
        while (!done) {
            int32_t version = 0;
            (GetMCUVersion(&version) == RC_SUCCESS && version == 0x2A ? calls : failed)++;
        }
    });
    constexpr int kEvents = 100000, kChunk = 500;
    for (int first = 0; first < kEvents; first += kChunk) {
        Bytes wire;
        for (int i = first; i < first + kChunk; ++i) {
            const Bytes frame = Wire(kAlarmEvent, {static_cast<uint8_t>(i)});
            wire.insert(wire.end(), frame.begin(), frame.end());
        }
        ASSERT_TRUE(board().Send(wire));
        ASSERT_TRUE(g_seen.WaitUntil([&](const EventRecord& s) { return s.alarms.size() >= std::size_t(first); }, 10s));
    }
    ASSERT_TRUE(g_seen.WaitUntil([&](const EventRecord& s) { return s.alarms.size() >= kEvents; }, 10s));
    done = true;
    caller.join();
    Drain();
    EXPECT_GT(calls.load(), 0);
    EXPECT_EQ(failed.load(), 0);
    std::lock_guard lock(g_seen.mutex);
    ASSERT_EQ(g_seen.alarms.size(), static_cast<std::size_t>(kEvents)) << "events lost or delivered twice";
    int misplaced = 0;
    for (int i = 0; i < kEvents; ++i) misplaced += g_seen.alarms[i] != static_cast<uint8_t>(i);
    EXPECT_EQ(misplaced, 0) << "alarms out of the board's order";
}

TEST_F(EventTest, CallbackCanCallAnExport) {
    static std::atomic<int32_t> result{-100};
    static std::atomic<int32_t> version{-1};
    result = -100;
    version = -1;
    board().Reply(kMcuVersion, {0x2A});
    RegisterKeyCallBackFunction([] {
        int32_t v = -1;
        result = GetMCUVersion(&v);
        version = v;
        CountKey();
    });
    Send(kKeyEvent, {kSleepKey});
    ASSERT_TRUE(g_seen.WaitUntil([](const EventRecord& s) { return s.keys == 1; }));
    EXPECT_EQ(result.load(), RC_SUCCESS);
    EXPECT_EQ(version.load(), 42);
}

// Null stops delivery; an event sent meanwhile is not kept for a later registration.
TEST_F(EventTest, NullRegistrationStopsDeliveryAndEventsAreNotQueued) {
    RegisterKeyCallBackFunction(CountKey);
    RegisterSystemAlarmCallBackFunction(RecordAlarm);
    Send(kAlarmEvent, {0x01});
    ASSERT_TRUE(g_seen.WaitUntil([](const EventRecord& s) { return s.alarms.size() == 1; }));

    RegisterSystemAlarmCallBackFunction(nullptr);
    Send(kAlarmEvent, {0x02});
    Send(kKeyEvent, {kSleepKey});  // behind the alarm: once it is delivered, the alarm was handled
    ASSERT_TRUE(g_seen.WaitUntil([](const EventRecord& s) { return s.keys == 1; }));
    Drain();

    RegisterSystemAlarmCallBackFunction(RecordAlarm);
    Send(kAlarmEvent, {0x04});
    ASSERT_TRUE(g_seen.WaitUntil([](const EventRecord& s) { return s.alarms.size() >= 2; }));
    Drain();
    std::lock_guard lock(g_seen.mutex);
    EXPECT_EQ(g_seen.alarms, (std::vector<uint8_t>{0x01, 0x04}));
}

// Battery events around a tunnel transaction: the good ones reach the callback, the
// bad-CRC one is dropped, and neither is taken as the transaction's reply.
TEST_F(EventTest, BatteryEventsDuringATunnelTransaction) {
    ExBat_RegisterBatteryCallBackFunction(RecordBattery);
    board().ReplyRaw(kTunnel, [] {
        Bytes wire;
        for (const Bytes& frame :
             {Wire(kTunnel, BatteryEvent(0x07, false)), Wire(kTunnel, BatteryEvent(0x01)),
              Wire(kTunnel, BatteryEvent(0xF1)), Wire(kTunnel, Carried(Inner(kModule, kQuery, 0x01, {0x0C}), 0x00))}) {
            wire.insert(wire.end(), frame.begin(), frame.end());
        }
        return wire;
    }());
    int32_t version = -1;
    ASSERT_EQ(ExBat_GetMCUVersion(&version), RC_SUCCESS);
    EXPECT_EQ(version, 12);
    ASSERT_TRUE(g_seen.WaitUntil([](const EventRecord& s) { return s.battery.size() >= 2; }));
    Drain();
    std::lock_guard lock(g_seen.mutex);
    EXPECT_EQ(Sorted(g_seen.battery), (std::vector<uint8_t>{0x01, 0xF1}));
}

TEST_F(EventTest, WorkedExampleBatteryEvent) {
    ExBat_RegisterBatteryCallBackFunction(RecordBattery);
    Send(kTunnel, {0x00, 0xF1, 0x0A, 0x04, 0x01, 0x01, 0xAA, 0xF2});  // the bytes of the worked example
    ASSERT_TRUE(g_seen.WaitUntil([](const EventRecord& s) { return !s.battery.empty(); }));
    Drain();
    std::lock_guard lock(g_seen.mutex);
    EXPECT_EQ(g_seen.battery, (std::vector<uint8_t>{0x01}));
}

// Disconnect does not wait for a running callback (it may be waiting for the very
// thread that disconnects); the callback's later calls fail at once.
TEST_F(EventTest, CallbackStillRunningAtDisconnect) {
    static std::mutex gate_mutex;
    static std::condition_variable gate;
    static bool entered = false;
    static bool released = false;
    static std::atomic<int32_t> after{-100};
    entered = released = false;
    after = -100;
    RegisterKeyCallBackFunction([] {
        std::unique_lock lock(gate_mutex);
        entered = true;
        gate.notify_all();
        gate.wait(lock, [] { return released; });
        int32_t v = 0;
        after = GetMCUVersion(&v);
    });
    Send(kKeyEvent, {kSleepKey});
    {
        std::unique_lock lock(gate_mutex);
        ASSERT_TRUE(gate.wait_for(lock, 3s, [] { return entered; }));
    }
    Disconnect();
    EXPECT_FALSE(morvane::link::WaitForCallbacks(0ms));  // still running
    {
        std::lock_guard lock(gate_mutex);
        released = true;
    }
    gate.notify_all();
    Drain();
    EXPECT_EQ(after.load(), RC_NOT_CONNECTED);
}

// A process that returns from main while a callback is still calling exports ends
// normally: unloading disconnects, the callback's calls fail, and it returns.
TEST_F(EventTest, ProcessExitsWhileACallbackRuns) {
    Disconnect();  // the probe takes the port
    board().Reply(kMcuVersion, {0x01});
    std::thread sender([this] {
        if (board().WaitForRequests(1, 5s)) board().SendFrame(kKeyEvent, {kSleepKey});
    });
    std::string out;
    int status = -1;
    if (FILE* pipe = popen(EVENT_PROBE, "r")) {
        char line[128];
        while (fgets(line, sizeof line, pipe)) out += line;
        status = pclose(pipe);
    }
    sender.join();
    EXPECT_EQ(out, "callback running\n");
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
