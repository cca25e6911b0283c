// Event delivery over a real pty: key, alarm and battery events reach their callbacks
// on threads of their own, and only the events that should. The library's drain of
// callback threads makes "nothing was called" a firm statement: once an event behind
// the ignored ones has been delivered and no callback thread is left, any wrongly
// started callback would have run.
#include "connected_fixture.h"
#include "device_events.h"
#include "event_recorder.h"
#include "protocol_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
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

// Ten alarms in a row: each callback holds its thread until all ten are running, so
// they can only all finish if each event got a thread of its own (and the receive
// thread never waited for one).
TEST_F(EventTest, TenAlarmsRunTenCallbacksEachWithItsOwnFlags) {
    static std::atomic<int> waited_out{0};
    waited_out = 0;
    RegisterSystemAlarmCallBackFunction([](uint8_t flags) {
        RecordAlarm(flags);
        if (!g_seen.WaitUntil([](const EventRecord& s) { return s.alarms.size() == 10; }, 5s)) ++waited_out;
    });
    const std::vector<uint8_t> flags = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x03, 0x1F, 0x80, 0xF2};
    for (uint8_t f : flags) Send(kAlarmEvent, {f});
    ASSERT_TRUE(g_seen.WaitUntil([](const EventRecord& s) { return s.alarms.size() == 10; }, 10s));
    Drain();
    EXPECT_EQ(waited_out.load(), 0);
    std::lock_guard lock(g_seen.mutex);
    EXPECT_EQ(Sorted(g_seen.alarms), Sorted(flags));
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
