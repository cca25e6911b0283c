// The simulated board through the real library over a real pty: every family round
// trips (set, read back, save, load defaults), events reach the registered callbacks,
// and each fault kind gives the result the library promises for it; a bare host sees
// what each fault does to the line's bytes.
#include "Morvane.h"
#include "board_commands.h"
#include "board_defaults.h"
#include "board_simulator.h"
#include "event_recorder.h"
#include "frame_codec.h"
#include "frame_collector.h"
#include "protocol_bytes.h"
#include "serial_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace morvane::sim;
using namespace morvane::test;
using namespace std::chrono_literals;
namespace defaults = morvane::sim::defaults;
using Values = std::vector<int32_t>;

namespace {

// Fixture that gives each test a board of its own, with the library connected to it. The library
// keeps its connection outside the fixture, which is why Plug and TearDown both call Disconnect
// before the board they drop goes away. Tests change the board's state through board().Model and
// look at the effect through the library's calls, or the other way round.
class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override { Plug(); }
    // The library lets go of the port first, while the board still holds the other end. In the
    // opposite order the library would be left connected to a line whose board is gone.
    void TearDown() override {
        Disconnect();
        board_.reset();
    }
    // Swaps in a fresh board and connects to it. A test may call it again with other options, as
    // the power-cut test does, and then starts with a board that has none of the earlier one's
    // state. Connect takes no port, so MORVANE_PORT has to name the new board's port before the
    // call. A failed ASSERT here returns from Plug alone; after SetUp gtest then skips the test
    // body, but a test that calls Plug itself runs on.
    void Plug(SimulatorOptions options = {}) {
        Disconnect();
        // The new board is complete before the assignment destroys the old one, so for a moment
        // both exist. The Disconnect above has already detached the library from the old one.
        board_ = std::make_unique<BoardSimulator>(std::move(options));
        ::setenv("MORVANE_PORT", board_->port().c_str(), 1);
        ASSERT_EQ(Connect(), RC_SUCCESS);
    }
    // The reference is good until the next Plug or TearDown, since both destroy the board behind
    // it. Notice sinks and faults set through it go with that board too.
    BoardSimulator& board() { return *board_; }

private:
    std::unique_ptr<BoardSimulator> board_;
};

// ---- MCU settings ----------------------------------------------------------------------

// One setting: how to change it away from its default and how to read it back.
struct Setting {
    // Appears in failure messages, so that a mismatch in a loop over the table can be traced to
    // its row.
    const char* name;
    // Makes the change through the library and returns its result code. The watchdog row needs two
    // calls and reports RC_FAILED when the first of them fails.
    std::function<int32_t()> set;
    std::function<int32_t(Values&)> get;
    // What get must deliver after set, in the getter's order, which need not be the order of the
    // setter's arguments. It has to differ from the board's default, and the round-trip test
    // asserts that.
    Values changed;
};

// Brings getters with one to four outputs to one shape: the query takes four pointers, ignores
// those it has no use for, and the first `count` values are kept. `count` must not exceed 4, the
// size of the array. Each value starts at -1, so an output the library leaves unfilled shows up as
// -1 instead of as a plausible 0.
int32_t Read(std::function<int32_t(int32_t*, int32_t*, int32_t*, int32_t*)> query, std::size_t count, Values& out) {
    int32_t v[4] = {-1, -1, -1, -1};
    const int32_t rc = query(&v[0], &v[1], &v[2], &v[3]);
    out.assign(v, v + count);
    return rc;
}

// The table of settings, built on the first call and shared by later ones. Its order is part of
// the contract: ReadAll returns values in this order and the round-trip test matches them by
// index. A new setting needs just a row here.
const std::vector<Setting>& Settings() {
    static const std::vector<Setting> settings = {
        {"delay",
         [] { return SetDelayTimeOption(7, 0, 2, 1); },
         [](Values& o) {
             // The getter orders its outputs differently from the setter's arguments: the call
             // with 7, 0, 2, 1 reads back as 7, 2, 0, 1, with the second and third values swapped.
             return Read([](auto a, auto b, auto c, auto d) { return GetDelayTimeOption(a, b, c, d); }, 4, o);
         },
         {7, 2, 0, 1}},
        {"protection",
         [] { return SetStartupShutdownOption(3); },
         [](Values& o) { return Read([](auto a, auto, auto, auto) { return GetStartupShutdownOption(a); }, 1, o); },
         {3}},
        {"alarm",
         [] { return SetAlarmTimer(23, 59, 58); },
         [](Values& o) { return Read([](auto a, auto b, auto c, auto) { return GetAlarmTimer(a, b, c); }, 3, o); },
         {23, 59, 58}},
        {"wwan",
         [] { return SetWWANControl(0, 1, 1); },
         [](Values& o) { return Read([](auto a, auto b, auto c, auto) { return GetWWANStatus(a, b, c); }, 3, o); },
         {0, 1, 1}},
        {"wifi",
         [] { return SetWiFiControl(0, 1, 1, 0); },
         [](Values& o) { return Read([](auto a, auto b, auto c, auto d) { return GetWiFiStatus(a, b, c, d); }, 4, o); },
         {0, 1, 1, 0}},
        {"bluetooth",
         [] { return SetBTControl(0); },
         [](Values& o) { return Read([](auto a, auto, auto, auto) { return GetBTStatus(a); }, 1, o); },
         {0}},
        {"gps",
         [] { return SetGPSControl(0); },
         [](Values& o) { return Read([](auto a, auto, auto, auto) { return GetGPSStatus(a); }, 1, o); },
         {0}},
        {"usb",
         [] { return SetUSBControl(1, 0, 1); },
         [](Values& o) { return Read([](auto a, auto b, auto c, auto) { return GetUSBStatus(a, b, c); }, 3, o); },
         {1, 0, 1}},
        {"rtc wake-up",
         [] { return SetRTCControl(1); },
         [](Values& o) { return Read([](auto a, auto, auto, auto) { return GetRTCStatus(a); }, 1, o); },
         {1}},
        {"watchdog",
         [] { return SetWatchdogControl(1) == RC_SUCCESS ? SetWatchdogTimer(200) : RC_FAILED; },
         [](Values& o) { return Read([](auto a, auto b, auto, auto) { return GetWatchdogConfig(a, b); }, 2, o); },
         {1, 200}},
        {"outputs",
         [] { return SetMDOControl(1, 0, 0, 1); },
         [](Values& o) { return Read([](auto a, auto b, auto c, auto d) { return GetMDOStatus(a, b, c, d); }, 4, o); },
         {1, 0, 0, 1}},
        {"sim",
         [] { return SetSIMCardSelect(1, 1); },
         [](Values& o) {
             // The SIM status is asked for one module at a time, so this row joins two queries
             // into one pair. The single set call selects 1 for module 1 and leaves module 0 at 0,
             // which gives the expected {0, 1}.
             return Read(
                 [](auto a, auto b, auto, auto) {
                     const int32_t rc = GetSIMCardStatus(0, a);
                     // If the first query fails, its code is the result and the second is not
                     // sent, so the second value stays at -1.
                     return rc == RC_SUCCESS ? GetSIMCardStatus(1, b) : rc;
                 },
                 2, o);
         },
         {0, 1}},
        {"leds",
         [] { return SetProgramLEDControl(0, 1, 1, 0); },
         [](Values& o) {
             return Read([](auto a, auto b, auto c, auto d) { return GetProgramLEDStatus(a, b, c, d); }, 4, o);
         },
         {0, 1, 1, 0}},
        {"wake-on-lan",
         [] { return SetWakeOnLanControl(1); },
         [](Values& o) { return Read([](auto a, auto, auto, auto) { return GetWakeOnLanStatus(a); }, 1, o); },
         {1}},
        {"external 12 V",
         [] { return SetExternal12VControl(0); },
         [](Values& o) { return Read([](auto a, auto, auto, auto) { return GetExternal12VStatus(a); }, 1, o); },
         {0}},
        {"pcie mode",
         [] { return SetPCIE_SATA_Mode(1); },
         [](Values& o) { return Read([](auto a, auto, auto, auto) { return GetPCIE_SATA_Mode(a); }, 1, o); },
         {1}},
    };
    return settings;
}

// Reads the whole table through the library. The check is an EXPECT because gtest's ASSERT macros
// cannot be used in a function that returns a value. A failed read still adds an entry, which
// keeps the indexes in step with Settings().
std::vector<Values> ReadAll() {
    std::vector<Values> all;
    for (const Setting& s : Settings()) {
        Values v;
        EXPECT_EQ(s.get(v), RC_SUCCESS) << s.name;
        all.push_back(v);
    }
    return all;
}

// Follows the three places a setting can live: the board's working values, its flash and its
// built-in defaults. All settings are changed before any is read back, so a command that disturbs
// a neighbour's value is caught as well.
TEST_F(SimulatorTest, EverySettingRoundTripsThroughFlashAndDefaults) {
    // Taken from the fresh board instead of being written out here, so the test keeps working when
    // a default changes, as long as it does not become the row's changed value.
    const std::vector<Values> defaults = ReadAll();
    std::vector<Values> changed;
    for (std::size_t i = 0; i < Settings().size(); ++i) {
        const Setting& s = Settings()[i];
        // Without this a row whose new value equals the default would pass even if its set call
        // did nothing.
        ASSERT_NE(defaults[i], s.changed) << s.name << ": the case must move away from the default";
        ASSERT_EQ(s.set(), RC_SUCCESS) << s.name;
        changed.push_back(s.changed);
    }
    EXPECT_EQ(ReadAll(), changed);

    // The save has to come before the defaults are loaded: from here the flash holds the changed
    // values while the working ones return to the defaults. If loading the defaults also wrote the
    // flash, the read after the restart below would expose it.
    ASSERT_EQ(SetFlashUpdate(), RC_SUCCESS);
    ASSERT_EQ(SetLoadDefault(), RC_SUCCESS);
    EXPECT_EQ(ReadAll(), defaults);
    // A restart brings back what the flash holds, not the defaults.
    board().Model([](BoardModel& m) { m.Restart(); });
    EXPECT_EQ(ReadAll(), changed);
}

TEST_F(SimulatorTest, OutOfRangeValuesThatPassTheLibraryAreRefusedByTheBoard) {
    // SetGsensorData may start at register 57 and write 64 bytes; the chip ends at 57.
    const std::vector<uint8_t> data(64, 0x11);
    // The board's own status byte comes back as the library's result, which shows that the request
    // went over the line and was turned down there, not by an argument check in the library.
    EXPECT_EQ(SetGsensorData(57, data.data(), 64), kRefused);
    // Two bytes from 56 fill registers 56 and 57, the last pair that still fits, so the refusal
    // above is tied to the end of the register file and not to high registers in general.
    EXPECT_EQ(SetGsensorData(56, data.data(), 2), RC_SUCCESS);
}

TEST_F(SimulatorTest, InputsAndIdentityComeFromTheModel) {
    int32_t v[4] = {};
    ASSERT_EQ(GetMCUVersion(&v[0]), RC_SUCCESS);
    EXPECT_EQ(v[0], defaults::kMcuVersion);
    ASSERT_EQ(GetHWVersion(&v[0]), RC_SUCCESS);
    EXPECT_EQ(v[0], defaults::kHwVersion);
    ASSERT_EQ(GetSupplyVoltage(&v[0]), RC_SUCCESS);
    // The model holds tenths of a volt and the library reports millivolts, hence the factor 100:
    // the 243 set below reads back as 24300.
    EXPECT_EQ(v[0], defaults::kSupplyDecivolts * 100);

    // These fields are written straight into the model because they stand for things outside the
    // board, such as the ignition line and the input pins. The digital inputs are a bit mask with
    // the first input in bit 0: 0x09 is binary 1001, so inputs 1 and 4 read as 1.
    board().Model([](BoardModel& m) {
        m.ignition = 0;
        m.SetSupplyDecivolts(243);
        m.digital_inputs = 0x09;
        m.input_frequency = 1200;
        m.power_type = 3;
    });
    ASSERT_EQ(GetIgnitionStatus(&v[0]), RC_SUCCESS);
    EXPECT_EQ(v[0], 0);
    ASSERT_EQ(GetSupplyVoltage(&v[0]), RC_SUCCESS);
    EXPECT_EQ(v[0], 24300);
    ASSERT_EQ(GetMDIStatus(&v[0], &v[1], &v[2], &v[3]), RC_SUCCESS);
    EXPECT_EQ((Values{v[0], v[1], v[2], v[3]}), (Values{1, 0, 0, 1}));
    ASSERT_EQ(GetInputFrequency(&v[0]), RC_SUCCESS);
    EXPECT_EQ(v[0], 1200);
    ASSERT_EQ(GetPowerType(&v[0]), RC_SUCCESS);
    EXPECT_EQ(v[0], 3);
}

TEST_F(SimulatorTest, ClockSetByTheHostKeepsRunning) {
    ASSERT_EQ(SetRTCTimer(23, 59, 59), RC_SUCCESS);
    const auto first = board().Model([](BoardModel& m) { return m.RtcTime(); });
    // The clock runs on between the set and this look at it, so the second may already have
    // turned. 23:59:59 and 00:00:00 are both right.
    EXPECT_TRUE(first == (std::array<uint8_t, 3>{23, 59, 59}) || first == (std::array<uint8_t, 3>{0, 0, 0}))
        << int(first[0]);
    // Just over a second, enough for a clock set to 23:59:59 to tick at least once and roll over.
    // The hour alone is checked afterwards, since the seconds depend on when the look is taken.
    std::this_thread::sleep_for(1100ms);
    const auto later = board().Model([](BoardModel& m) { return m.RtcTime(); });
    EXPECT_EQ(later[0], 0) << "the clock passed midnight";
}

// ---- G-sensor ---------------------------------------------------------------------------

TEST_F(SimulatorTest, GsensorIsARegisterFileWithLiveSamples) {
    uint8_t id = 0;
    ASSERT_EQ(GetGsensorData(0, &id, 1), RC_SUCCESS);
    EXPECT_EQ(id, defaults::kGsensorDeviceId);

    // Writable registers keep what is written; read-only ones ignore it.
    const uint8_t tap[] = {0x30, 0x05, 0x0A};
    ASSERT_EQ(SetGsensorData(33, tap, 3), RC_SUCCESS);
    const uint8_t status = 0x55;
    ASSERT_EQ(SetGsensorData(43, &status, 1), RC_SUCCESS);
    uint8_t read[11] = {};
    // Eleven registers from 33 cover 33 to 43 in one read: read[0] and read[2] are the first and
    // last of the three bytes written at 33, and read[10] is register 43, where the write of 0x55
    // must have left no mark.
    ASSERT_EQ(GetGsensorData(33, read, 11), RC_SUCCESS);
    EXPECT_EQ(read[0], 0x30);
    EXPECT_EQ(read[2], 0x0A);
    EXPECT_EQ(read[10], 0x00) << "ACT_TAP_STATUS is read-only";

    // Samples move a little around 1 g on Z.
    std::set<int> z_values;
    // Each pass checks the bounds of one sample, and the set gathers the Z values. Ten samples
    // leave room for repeats: the check after the loop asks for no more than two different values
    // among them.
    for (int i = 0; i < 10; ++i) {
        uint8_t xyz[6] = {};
        ASSERT_EQ(GetGsensorData(50, xyz, 6), RC_SUCCESS);
        // Each axis is two bytes, low byte first, read as a signed 16-bit number. The cast matters
        // for values below zero: FF FF is 65535 as an int and becomes -1, which the check against
        // the jitter needs.
        const auto axis = [&](int n) { return static_cast<int16_t>(xyz[2 * n] | (xyz[2 * n + 1] << 8)); };
        EXPECT_NEAR(axis(0), 0, defaults::kSampleJitter);
        EXPECT_NEAR(axis(1), 0, defaults::kSampleJitter);
        EXPECT_NEAR(axis(2), defaults::kCountsPerG, defaults::kSampleJitter);
        z_values.insert(axis(2));
    }
    EXPECT_GT(z_values.size(), 1u);

    // In standby (POWER_CTL without its measure bit) the samples stand still.
    const uint8_t standby = 0x00;
    // The write succeeds as for other writable registers; its effect is seen in the two reads that
    // follow, which must be equal byte for byte, where moving samples would differ sooner or
    // later.
    ASSERT_EQ(SetGsensorData(45, &standby, 1), RC_SUCCESS);
    uint8_t a[6] = {}, b[6] = {};
    ASSERT_EQ(GetGsensorData(50, a, 6), RC_SUCCESS);
    ASSERT_EQ(GetGsensorData(50, b, 6), RC_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(a, a + 6), std::vector<uint8_t>(b, b + 6));
}

TEST_F(SimulatorTest, GsensorReadPastTheLastRegisterReturnsWhatExists) {
    // The filler marks bytes that the library does not touch. The read starts at 55, so registers
    // 55, 56 and 57 can fill the first three bytes, and the call still reports success although
    // six were asked for.
    uint8_t buffer[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    ASSERT_EQ(GetGsensorData(55, buffer, 6), RC_SUCCESS);
    EXPECT_EQ(buffer[3], 0xAA);  // registers 58 and on do not exist: left as they were
    EXPECT_EQ(buffer[5], 0xAA);
}

// ---- PoE --------------------------------------------------------------------------------

TEST_F(SimulatorTest, PoeFiguresAddUpAndFollowTheModel) {
    // Compares three views of the same ports: the status mask, the consumption and the link record
    // must agree on which ports are powered, and the total must equal the sum of the ports. An
    // ASSERT in here leaves the lambda, not the test, so the lines after a failed check still run.
    const auto check = [](uint8_t expected_mask) {
        uint8_t mask = 0;
        ASSERT_EQ(GetPOEStatus(&mask), RC_SUCCESS);
        EXPECT_EQ(mask, expected_mask);
        int32_t total = -1, sum = 0;
        ASSERT_EQ(GetTotalConsumption(&total), RC_SUCCESS);
        uint8_t link[8] = {};
        ASSERT_EQ(GetAllPortLinkStatus(link), RC_SUCCESS);
        // The library numbers ports from 1, while the mask's bits and the link record's bytes
        // count from 0. Port 5 is therefore bit 4 of the mask and link[4].
        for (int port = 1; port <= 8; ++port) {
            int32_t watts = -1;
            ASSERT_EQ(GetPortPowerConsumption(port, &watts), RC_SUCCESS);
            const bool powered = (mask >> (port - 1)) & 1;
            EXPECT_EQ(powered, watts > 0) << port;
            // The low three bits of a port's link byte carry the detection result, where 4 means
            // good. The bits above them are masked off here, because they differ between powered
            // ports.
            EXPECT_EQ(powered, (link[port - 1] & 0x07) == 4) << "detection good on powered port " << port;
            sum += watts;
        }
        EXPECT_EQ(total, sum);
    };
    check(0x17);  // ports 1, 2, 3 and 5
    int32_t watts = 0;
    ASSERT_TRUE(board().Model([](BoardModel& m) { return m.poe.Attach(8, 4, 25); }));
    board().Model([](BoardModel& m) { m.poe.Detach(1); });
    // The mask follows from the two changes: 0x17 without port 1's bit 0 is 0x16, and port 8's bit
    // 7 adds 0x80, which makes 0x96.
    check(0x96);
    ASSERT_EQ(GetPortPowerConsumption(8, &watts), RC_SUCCESS);
    EXPECT_EQ(watts, 25);
    uint8_t link[8] = {};
    ASSERT_EQ(GetAllPortLinkStatus(link), RC_SUCCESS);
    // Both halves of the byte are 4: the low one is the good detection, the high one the class 4
    // given to Attach. The 25 given there is the port's consumption in watts.
    EXPECT_EQ(link[7], 0x44);
    EXPECT_EQ(link[0], 0x06);  // open circuit, no class

    // One temperature lies below zero to show that the sign survives the trip over the line.
    board().Model([](BoardModel& m) { m.poe.temperatures = {-10, 45}; });
    int32_t t1 = 0, t2 = 0, major = 0, minor = 0;
    ASSERT_EQ(GetPSETemperature(&t1, &t2), RC_SUCCESS);
    EXPECT_EQ(t1, -10);
    EXPECT_EQ(t2, 45);
    ASSERT_EQ(GetPSEFWVersion(&major, &minor), RC_SUCCESS);
    EXPECT_EQ(major, defaults::kPseFirmware[0]);
    EXPECT_EQ(minor, defaults::kPseFirmware[1]);
}

// ---- Events -----------------------------------------------------------------------------

class SimulatorEventTest : public SimulatorTest {
protected:
    // The board is plugged in and connected first, then the callbacks go in. Tests that send
    // events can count on all three being registered by the time their body starts.
    void SetUp() override {
        SimulatorTest::SetUp();
        RegisterKeyCallBackFunction(CountKey);
        RegisterSystemAlarmCallBackFunction(RecordAlarm);
        ExBat_RegisterBatteryCallBackFunction(RecordBattery);
    }
    // The callbacks are taken out before the line goes down, and the shared record is emptied
    // last, when the board is gone and can send nothing more. The record is global: anything left
    // in it would count towards the next test.
    void TearDown() override {
        RegisterKeyCallBackFunction(nullptr);
        RegisterSystemAlarmCallBackFunction(nullptr);
        ExBat_RegisterBatteryCallBackFunction(nullptr);
        SimulatorTest::TearDown();
        std::lock_guard lock(g_seen.mutex);
        g_seen.keys = 0;
        g_seen.alarms.clear();
        g_seen.battery.clear();
    }
};

TEST_F(SimulatorEventTest, EventsReachTheirCallbacks) {
    ASSERT_TRUE(board().SendKey(0x80));  // not the sleep key: ignored by the library
    ASSERT_TRUE(board().SendKey());
    ASSERT_TRUE(board().SendSystemAlarm(0x05));
    ASSERT_TRUE(board().SendSystemAlarm(0x00));
    ASSERT_TRUE(board().SendBatteryEvent(0x01));
    // The wait accepts one key or more, so that a wrongly counted 0x80 does not hold it up until
    // its limit; the exact count is checked below. Waiting for all three kinds together is needed
    // because the events arrive on their own time after the Send calls return.
    ASSERT_TRUE(
        g_seen.WaitUntil([](EventRecord& s) { return s.keys >= 1 && s.alarms.size() == 2 && s.battery.size() == 1; }));
    std::lock_guard lock(g_seen.mutex);
    EXPECT_EQ(g_seen.keys, 1);
    // Sorting frees the comparison from the order in which the two alarm callbacks happened to
    // run.
    std::sort(g_seen.alarms.begin(), g_seen.alarms.end());
    EXPECT_EQ(g_seen.alarms, (std::vector<uint8_t>{0x00, 0x05}));
    EXPECT_EQ(g_seen.battery, (std::vector<uint8_t>{0x01}));
}

TEST_F(SimulatorEventTest, BatteryEventWithABadInnerCrcIsDropped) {
    // The count of 1 spoils the first battery event and leaves the second intact. The arrival of
    // 0x02 then ends the wait, so no fixed sleep is needed to show that 0x01 was dropped: had it
    // come through, the record would hold it as well.
    ASSERT_TRUE(board().SetFault(kBatteryEvent, {FaultKind::kBadInnerCrc}, 1));
    ASSERT_TRUE(board().SendBatteryEvent(0x01));
    ASSERT_TRUE(board().SendBatteryEvent(0x02));
    ASSERT_TRUE(g_seen.WaitUntil([](EventRecord& s) { return !s.battery.empty(); }));
    std::lock_guard lock(g_seen.mutex);
    EXPECT_EQ(g_seen.battery, (std::vector<uint8_t>{0x02}));
}

TEST_F(SimulatorEventTest, LosingTheSupplyRaisesVinLostAndTheModuleDischarges) {
    board().Model([](BoardModel& m) { m.SetSupplyDecivolts(0); });
    ASSERT_TRUE(g_seen.WaitUntil([](EventRecord& s) { return !s.battery.empty(); }));
    {
        // The inner block releases the record's mutex before the library calls below, so it is not
        // held while they wait for the board.
        std::lock_guard lock(g_seen.mutex);
        EXPECT_EQ(g_seen.battery, (std::vector<uint8_t>{kBatteryVinLost}));
    }
    int32_t state = 0, current = 0, delay = 0;
    ASSERT_EQ(ExBat_GetBackupBatteryStatus(&state), RC_SUCCESS);
    EXPECT_EQ(state, BatteryModule::kDischargeNow);
    ASSERT_EQ(ExBat_GetSmartBatteryCurrent(&current), RC_SUCCESS);
    EXPECT_EQ(current, defaults::kDischargeCurrentMa);
    ASSERT_EQ(ExBat_GetDelayTimeNow(&delay), RC_SUCCESS);
    // The delay is already counting down by the time it is read, so it is held between zero and
    // the full time of the default option instead of being compared with one number.
    EXPECT_LE(delay, defaults::kExbatDelaySeconds[defaults::kExbatDelayOption]);
    EXPECT_GT(delay, 0);
}

// ---- Battery module ---------------------------------------------------------------------

TEST_F(SimulatorTest, BatteryModuleAnswersFromItsModel) {
    int32_t v = -1, w = -1;
    ASSERT_EQ(ExBat_GetMCUVersion(&v), RC_SUCCESS);
    EXPECT_EQ(v, defaults::kExbatMcuVersion);
    ASSERT_EQ(ExBat_GetHWVersion(&v), RC_SUCCESS);
    EXPECT_EQ(v, defaults::kExbatHwVersion);
    ASSERT_EQ(ExBat_GetDTPVersion(&v), RC_SUCCESS);
    EXPECT_EQ(v, defaults::kExbatDtpVersion);
    ASSERT_EQ(ExBat_GetBLVersion(&v), RC_SUCCESS);
    EXPECT_EQ(v, defaults::kExbatBlVersion);
    ASSERT_EQ(ExBat_GetIgnitionStatus(&v), RC_SUCCESS);
    EXPECT_EQ(v, 1);
    ASSERT_EQ(ExBat_GetPowerRange(&v), RC_SUCCESS);
    EXPECT_EQ(v, defaults::kExbatPowerRange);
    ASSERT_EQ(ExBat_GetSmartBatteryCapacity(&v), RC_SUCCESS);
    // The capacity and the temperature are allowed to move by one unit around their defaults,
    // unlike the versions above, which are constants.
    EXPECT_NEAR(v, defaults::kCapacityPercent, 1);
    ASSERT_EQ(ExBat_GetSmartBatteryTemperature(&v), RC_SUCCESS);
    EXPECT_NEAR(v, defaults::kTemperatureCelsius, 1);
    ASSERT_EQ(ExBat_GetBackupBatteryStatus(&v), RC_SUCCESS);
    EXPECT_EQ(v, BatteryModule::kChargeNow);
    ASSERT_EQ(ExBat_GetSmartBatteryCurrent(&v), RC_SUCCESS);
    EXPECT_EQ(v, defaults::kChargeCurrentMa);
    ASSERT_EQ(ExBat_GetSmartBatteryStatus(&v), RC_SUCCESS);
    EXPECT_EQ(v & 0x0040, 0) << "not discharging";

    // Takes the voltage from the model just before the library asks for it. The two looks are
    // moments apart, so they are compared with a tolerance of 5 mV.
    const auto expected =
        board().Model([](BoardModel& m) { return std::pair(m.exbat.Millivolts(), m.exbat.StatusWord()); });
    ASSERT_EQ(ExBat_GetSmartBatteryVoltage(&v), RC_SUCCESS);
    EXPECT_NEAR(v, expected.first, 5);
    EXPECT_GT(v, defaults::kEmptyMillivolts);
    EXPECT_LT(v, defaults::kFullMillivolts);

    // Its input follows the board's supply, and with it the 12/24 V thresholds.
    ASSERT_EQ(ExBat_GetSupplyVoltage(&v), RC_SUCCESS);
    EXPECT_EQ(v, defaults::kSupplyDecivolts * 100);
    ASSERT_EQ(ExBat_GetPowerType(&v), RC_SUCCESS);
    EXPECT_EQ(v, 0);
    ASSERT_EQ(ExBat_GetThresholdSetting(&v, &w), RC_SUCCESS);
    EXPECT_EQ(v, 12500);
    EXPECT_EQ(w, 11500);
    // The supply and the ignition are changed on the board, not on m.exbat, yet the module's own
    // queries must report both. The power range is the module's own field, and setting it to 1
    // goes with the higher pair of thresholds, 26000 and 24000 mV.
    board().Model([](BoardModel& m) {
        m.SetSupplyDecivolts(276);
        m.ignition = 0;
        m.exbat.power_range = 1;
    });
    ASSERT_EQ(ExBat_GetSupplyVoltage(&v), RC_SUCCESS);
    EXPECT_EQ(v, 27600);
    ASSERT_EQ(ExBat_GetPowerType(&v), RC_SUCCESS);
    EXPECT_EQ(v, 1);
    ASSERT_EQ(ExBat_GetThresholdSetting(&v, &w), RC_SUCCESS);
    EXPECT_EQ(v, 26000);
    EXPECT_EQ(w, 24000);
    ASSERT_EQ(ExBat_GetIgnitionStatus(&v), RC_SUCCESS);
    EXPECT_EQ(v, 0);
}

TEST_F(SimulatorTest, BatteryModuleSettingsRoundTripThroughItsFlash) {
    // Collects the module's two outputs, the chosen delay option and the seconds it stands for.
    // The last two belong together: option 5 reads as 2700 s and option 0 as 300 s.
    const auto read = [] {
        int32_t out1 = -1, out2 = -1, delay = -1, now = -1;
        EXPECT_EQ(ExBat_GetMDOStatus(&out1, &out2), RC_SUCCESS);
        EXPECT_EQ(ExBat_GetDelayTimeStatus(&delay), RC_SUCCESS);
        EXPECT_EQ(ExBat_GetDelayTimeNow(&now), RC_SUCCESS);
        return Values{out1, out2, delay, now};
    };
    EXPECT_EQ(read(),
              (Values{0, 0, defaults::kExbatDelayOption, defaults::kExbatDelaySeconds[defaults::kExbatDelayOption]}));
    ASSERT_EQ(ExBat_SetMDOControl(1, 0), RC_SUCCESS);
    ASSERT_EQ(ExBat_SetDelayTimeControl(5), RC_SUCCESS);
    EXPECT_EQ(read(), (Values{1, 0, 5, 2700}));
    ASSERT_EQ(ExBat_SetFlashUpdate(), RC_SUCCESS);
    // The working values are moved away from the saved ones after the save. Otherwise the restart
    // below could do nothing at all and the last check would still pass.
    ASSERT_EQ(ExBat_SetMDOControl(0, 1), RC_SUCCESS);
    ASSERT_EQ(ExBat_SetDelayTimeControl(0), RC_SUCCESS);
    EXPECT_EQ(read(), (Values{0, 1, 0, 300}));
    // Restarts the battery module alone, not the board. The saved {1, 0, 5, 2700} must replace the
    // working {0, 1, 0, 300}, including the running delay that goes with the option.
    board().Model([](BoardModel& m) { m.exbat.Restart(); });
    EXPECT_EQ(read(), (Values{1, 0, 5, 2700}));
}

TEST_F(SimulatorTest, AbsentBatteryModuleGivesTheOneByteTunnelAnswer) {
    board().Model([](BoardModel& m) { m.exbat.present = false; });
    int32_t version = -1;
    EXPECT_EQ(ExBat_GetMCUVersion(&version), RC_FAILED);
    EXPECT_EQ(ExBat_SetDelayTimeControl(1), RC_FAILED);
    // A failed query leaves the caller's variable as it was, so the -1 from the declaration is
    // still there.
    EXPECT_EQ(version, -1);
    board().Model([](BoardModel& m) { m.exbat.present = true; });
    // The module answers again as soon as it is present, without a new Connect: its absence
    // concerned the tunnel, while the line to the board stayed up.
    EXPECT_EQ(ExBat_GetMCUVersion(&version), RC_SUCCESS);
}

// ---- Faults -----------------------------------------------------------------------------

int32_t McuVersion() {
    int32_t v = -1;
    const int32_t rc = GetMCUVersion(&v);
    // Turns a success with the wrong number into -100, a result that no case in the fault tables
    // expects. A fault that slips a false version past the library therefore fails the test
    // instead of passing as RC_SUCCESS.
    return rc == RC_SUCCESS && v != defaults::kMcuVersion ? -100 : rc;
}
int32_t SupplyVoltage() {
    int32_t v = -1;
    // The value is dropped, because the fault tests that use this helper judge the result code
    // alone.
    return GetSupplyVoltage(&v);
}
int32_t Gsensor() {
    uint8_t b[6] = {};
    return GetGsensorData(50, b, 6);
}
int32_t LinkRecord() {
    uint8_t b[8] = {};
    return GetAllPortLinkStatus(b);
}
int32_t Bluetooth() { return SetBTControl(1); }
int32_t ExbatVersion() {
    int32_t v = -1;
    const int32_t rc = ExBat_GetMCUVersion(&v);
    // The same -100 rule as in McuVersion, applied to the version that comes through the battery
    // tunnel.
    return rc == RC_SUCCESS && v != defaults::kExbatMcuVersion ? -100 : rc;
}
int32_t ExbatVoltage() {
    int32_t v = -1;
    return ExBat_GetSmartBatteryVoltage(&v);
}
int32_t ExbatThresholds() {
    int32_t a = -1, b = -1;
    return ExBat_GetThresholdSetting(&a, &b);
}
int32_t ExbatOutputs() { return ExBat_SetMDOControl(1, 1); }

// One row of the fault table. `name` selects the command the fault is set for, so it must be the
// export that `call` uses; with another name the fault would leave the call alone.
struct FaultCase {
    const char* name;  // the export the call makes
    Fault fault;
    int32_t (*call)();
    int32_t expected;
};

// Faults whose result comes at once (or after a short delay).
TEST_F(SimulatorTest, EachFaultGivesTheLibrarysResult) {
    // The number beside a fault depends on its kind: milliseconds for kDelay, the status byte for
    // kRefuse. The library hands the status on, so 2 and 255 come back as they are, but 0 comes
    // back as RC_FAILED. Where a fault has nothing to act on in a command's reply, the row expects
    // plain success.
    const FaultCase cases[] = {
        {"GetMCUVersion", {FaultKind::kDelay, 200}, McuVersion, RC_SUCCESS},
        {"GetMCUVersion", {FaultKind::kNoise}, McuVersion, RC_SUCCESS},
        {"GetMCUVersion", {FaultKind::kWrongLength}, McuVersion, RC_FAILED},
        {"GetSupplyVoltage", {FaultKind::kWrongLength}, SupplyVoltage, RC_FAILED},
        {"GetGsensorData", {FaultKind::kWrongLength}, Gsensor, RC_FAILED},
        {"GetAllPortLinkStatus", {FaultKind::kWrongLength}, LinkRecord, RC_FAILED},
        {"SetBTControl", {FaultKind::kWrongLength}, Bluetooth, RC_FAILED},
        {"SetBTControl", {FaultKind::kRefuse, 2}, Bluetooth, 2},
        {"SetBTControl", {FaultKind::kRefuse, 0}, Bluetooth, RC_FAILED},
        {"SetBTControl", {FaultKind::kRefuse, 255}, Bluetooth, 255},
        {"GetMCUVersion", {FaultKind::kRefuse, 5}, McuVersion, RC_SUCCESS},  // a query has no status byte
        {"GetMCUVersion", {FaultKind::kOneByte}, McuVersion, RC_SUCCESS},    // nor a tunnel
        {"ExBat_GetMCUVersion", {FaultKind::kDelay, 300}, ExbatVersion, RC_SUCCESS},
        {"ExBat_GetMCUVersion", {FaultKind::kNoise}, ExbatVersion, RC_SUCCESS},
        {"ExBat_GetMCUVersion", {FaultKind::kWrongLength}, ExbatVersion, RC_FAILED},
        {"ExBat_GetSmartBatteryVoltage", {FaultKind::kWrongLength}, ExbatVoltage, RC_FAILED},
        {"ExBat_GetThresholdSetting", {FaultKind::kWrongLength}, ExbatThresholds, RC_FAILED},
        {"ExBat_GetMCUVersion", {FaultKind::kOneByte}, ExbatVersion, RC_FAILED},
        {"ExBat_GetMCUVersion", {FaultKind::kBadInnerCrc}, ExbatVersion, RC_BAD_CRC},
        {"ExBat_SetMDOControl", {FaultKind::kRefuse, 3}, ExbatOutputs, 3},
        {"ExBat_SetMDOControl", {FaultKind::kBadInnerCrc}, ExbatOutputs, RC_BAD_CRC},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::string(FaultKindName(c.fault.kind)));
        // No count is given, so the rule would go on spoiling replies. It has to be cleared before
        // the second call, and also so that it does not reach into the next row.
        ASSERT_TRUE(board().SetFault(c.name, c.fault));
        EXPECT_EQ(c.call(), c.expected);
        board().faults().ClearAll();
        EXPECT_EQ(c.call(), RC_SUCCESS) << "the line works again once the fault is cleared";
    }
}

// Faults that make the library wait out its time-out; each costs a second.
TEST_F(SimulatorTest, LostRepliesEndInTheTimeOutAndTheLineRecovers) {
    for (const FaultKind kind :
         {FaultKind::kNoReply, FaultKind::kBadCrc, FaultKind::kBadEscape, FaultKind::kOverlong}) {
        SCOPED_TRACE(std::string(FaultKindName(kind)));
        // The rule is used up by the first call, so the second meets a healthy board.
        // DefaultFault's result is dereferenced unchecked: a kind added to this list must have a
        // default.
        ASSERT_TRUE(board().SetFault("GetMCUVersion", *DefaultFault(kind), 1));
        EXPECT_EQ(McuVersion(), RC_TIMEOUT);
        // Success here also shows that what the spoiled reply left on the line, such as the long
        // run of bytes from kOverlong, is not mixed into the next answer.
        EXPECT_EQ(McuVersion(), RC_SUCCESS);
    }
}

TEST_F(SimulatorTest, LateReplyIsNotTakenForTheNextAnswer) {
    ASSERT_TRUE(board().SetFault("GetSupplyVoltage", {FaultKind::kLate}, 1));
    // The two voltages label the replies: the late one carries 11.1 V, and the supply is 22.2 V
    // for the second query. Reading 11100 at the end would mean that the old reply had been taken
    // for the new answer.
    board().Model([](BoardModel& m) { m.SetSupplyDecivolts(111); });
    int32_t millivolts = -1;
    EXPECT_EQ(GetSupplyVoltage(&millivolts), RC_TIMEOUT);
    // The late reply comes about 1.5 s after the request and the library gives up after about 1 s,
    // so some 500 ms remain. Sleeping 700 ms lets the reply land before the next query is sent.
    std::this_thread::sleep_for(700ms);  // the late reply (11.1 V) arrives meanwhile
    board().Model([](BoardModel& m) { m.SetSupplyDecivolts(222); });
    ASSERT_EQ(GetSupplyVoltage(&millivolts), RC_SUCCESS);
    EXPECT_EQ(millivolts, 22200);
}

// Two rules match GetMCUVersion and one matches GetHWVersion. The command's own rule, noise, does
// no harm to the result, so a success means that it was chosen and a failure that the rule for all
// was.
TEST_F(SimulatorTest, FaultRulesCountDownAndTheCommandsOwnRuleComesFirst) {
    ASSERT_TRUE(board().SetFault("all", {FaultKind::kWrongLength}));
    ASSERT_TRUE(board().SetFault("GetMCUVersion", {FaultKind::kNoise}, 2));
    int32_t v = 0;
    EXPECT_EQ(GetHWVersion(&v), RC_FAILED);
    EXPECT_EQ(McuVersion(), RC_SUCCESS);
    EXPECT_EQ(McuVersion(), RC_SUCCESS);
    EXPECT_EQ(McuVersion(), RC_FAILED) << "after two uses the rule for all applies";
    // A selector that names no known command is reported by the return value, so a misspelt name
    // in a test fails at its ASSERT_TRUE.
    EXPECT_FALSE(board().SetFault("GetNoSuchThing", {FaultKind::kNoReply}));
}

TEST_F(SimulatorTest, HangUpDropsTheLineAndReplugServesANewOne) {
    ASSERT_TRUE(board().SetFault("GetMCUVersion", {FaultKind::kHangUp}));
    // The request can still be written, and the line drops in place of a reply, so the first call
    // ends as a time-out. From the next call on the write itself fails, which gives the different
    // code below.
    EXPECT_EQ(McuVersion(), RC_TIMEOUT);
    EXPECT_FALSE(board().LineUp());
    EXPECT_EQ(McuVersion(), RC_WRITE_FAILED);
    EXPECT_FALSE(board().SendKey());
    Disconnect();

    // The hang-up rule was set without a count and belongs to the board, not to the line. Left in
    // place it would drop the new line at the first version query.
    board().faults().ClearAll();
    // The new line may have another name, so the returned port goes into MORVANE_PORT before the
    // library connects again.
    const std::string port = board().Replug();
    ::setenv("MORVANE_PORT", port.c_str(), 1);
    ASSERT_EQ(Connect(), RC_SUCCESS);
    EXPECT_EQ(McuVersion(), RC_SUCCESS);
}

// Two timers run against each other at 20 times speed: the watchdog, set to 10 s and not fed
// again, is due after 0.5 s, and the power-off delay of 20 s after 1 s. The watchdog's notice
// therefore comes before the cut, and one wait for the line to drop covers both.
TEST_F(SimulatorTest, ThePowerCutDropsTheLineAndTheTimeScaleSpeedsTheBoardsTimers) {
    SimulatorOptions options;
    options.time_scale = 20;  // the board's 20 s delay in 1 s, its 10 s watchdog in half a second
    Plug(options);
    std::mutex mutex;
    std::vector<std::string> notices;
    // The sink runs on the board's threads, so the list is guarded by a mutex. It refers to locals
    // of this test, while the board lives on until TearDown, which is why the sink is removed at
    // the end.
    board().SetNoticeSink([&](const std::string& notice) {
        std::lock_guard lock(mutex);
        notices.push_back(notice);
    });
    auto noticed = [&](const std::string& text) {
        std::lock_guard lock(mutex);
        return std::find(notices.begin(), notices.end(), text) != notices.end();
    };
    ASSERT_EQ(SetWatchdogTimer(10), RC_SUCCESS);
    ASSERT_EQ(SetWatchdogControl(1), RC_SUCCESS);
    // Must be in force before the ignition goes off, because that is what starts the delay.
    ASSERT_EQ(SetDelayTimeOption(0, 1, 0, 0), RC_SUCCESS);  // delayed power-off on, 20 s
    const auto start = std::chrono::steady_clock::now();
    board().Model([](BoardModel& m) { m.SetIgnition(false); });
    while (board().LineUp() && std::chrono::steady_clock::now() - start < 5s) std::this_thread::sleep_for(10ms);
    const auto cut = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(board().LineUp());
    // The lower bound sits 100 ms under the nominal second, and the upper one leaves another
    // second for a busy machine. Without the time scale the line would still be up when the loop
    // gives up after 5 s.
    EXPECT_GE(cut, 900ms);
    EXPECT_LE(cut, 2s);
    EXPECT_TRUE(noticed("power cut"));
    EXPECT_TRUE(noticed("watchdog timed out after 10 s: the board would reset the computer"));
    // The line reads down as the cut begins; its pseudo-terminal closes a moment later,
    // so a call just then is written and goes unanswered rather than failing to write.
    const int32_t after_cut = McuVersion();
    EXPECT_TRUE(after_cut == RC_WRITE_FAILED || after_cut == RC_TIMEOUT) << after_cut;
    board().SetNoticeSink({});  // before what it writes to goes
}

TEST_F(SimulatorTest, TheTraceReportsEachFeedOfTheWatchdog) {
    std::mutex mutex;
    std::vector<std::string> notices;
    board().SetNoticeSink([&](const std::string& notice) {
        std::lock_guard lock(mutex);
        notices.push_back(notice);
    });
    board().SetTrace(true);
    ASSERT_EQ(SetWatchdogControl(1), RC_SUCCESS);
    ASSERT_EQ(SetWatchdogTimer(30), RC_SUCCESS);
    // The sink goes before what it writes to: the trace keeps coming from the board's threads.
    board().SetNoticeSink({});
    std::lock_guard lock(mutex);
    // Each of the two calls counts as a feed and restarts the countdown from the time-out then in
    // force: enabling starts it at 60 s, and setting the time-out restarts it at 30 s. Exactly one
    // notice of each shows that neither call is reported twice.
    EXPECT_EQ(std::count(notices.begin(), notices.end(), "watchdog fed: 30 s to go"), 1);
    EXPECT_EQ(std::count(notices.begin(), notices.end(), "watchdog fed: 60 s to go"), 1);
}

// ---- The board's side of the wire, seen by a bare host ------------------------------------

struct Frame {
    uint8_t target, kind, command;
    std::vector<uint8_t> payload;
};

// A host without the library: writes request frames and decodes what comes back.
class RawHost {
public:
    // Open may give back a null pointer, and Send and Receive use it unchecked. A test therefore
    // asserts Open() before anything else.
    explicit RawHost(const std::string& port) : port_(morvane::link::SerialPort::Open(port)) {}
    bool Open() const { return port_ != nullptr; }
    void Send(uint8_t target, uint8_t kind, uint8_t command, std::vector<uint8_t> payload) {
        // The ASSERT ends Send and marks the test as failed, but the caller carries on; a
        // following Receive then runs into its limit.
        ASSERT_TRUE(port_->WriteAll(morvane::wire::EncodeFrame(target, kind, command, payload), 1s));
    }
    // The next well-formed frame, or nothing after `limit`.
    std::optional<Frame> Receive(std::chrono::milliseconds limit = 2s) {
        // One deadline covers the whole call. Noise or bad frames that keep arriving do not extend
        // it, because each poll gets just the time that is left.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // Bytes left from an earlier read are used up before the line is asked again. One read
            // can bring several frames, and polling first could wait for bytes that are already
            // here.
            while (!pending_.empty()) {
                const auto step = collector_.Feed(pending_);
                // Feed may stop partway through the bytes, for instance at the end of a frame.
                // Removing what it consumed and no more keeps the start of the next frame for the
                // following pass or the next Receive.
                pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(step.consumed));
                if (step.outcome != morvane::wire::FrameCollector::Outcome::kFrame) continue;
                std::vector<uint8_t> body(morvane::wire::kMaxCollected);
                morvane::wire::DecodedFrame frame;
                if (morvane::wire::DecodeFrame(collector_.Collected(), body, frame) != morvane::wire::Decoded::kFrame)
                    continue;
                // The payload is copied into the result because `body`, the buffer it was decoded
                // with, ends with this pass of the loop.
                return Frame{frame.target, frame.kind, frame.command, {frame.payload.begin(), frame.payload.end()}};
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{port_->fd(), POLLIN, 0};
            // A limit that has run out and a poll that fails both end in "nothing", so a caller
            // cannot tell them apart.
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            uint8_t chunk[256];
            const ssize_t n = port_->ReadSome(chunk);
            if (n > 0) pending_.insert(pending_.end(), chunk, chunk + n);
        }
    }

private:
    std::unique_ptr<morvane::link::SerialPort> port_;
    morvane::wire::FrameCollector collector_;
    std::vector<uint8_t> pending_;
};

// What came back on the line after a request: its bytes, how long after the request the
// first of them came, and whether the line went down instead.
struct LineAnswer {
    Bytes bytes;
    // Stays at -1 when no byte came, so a check for a minimum delay fails on a silent line instead
    // of passing by accident.
    std::chrono::milliseconds first_byte_after{-1};
    // Can be true together with bytes, when the line drops after part of an answer has arrived.
    bool hung_up = false;
};

// Everything the board sends within `limit` of now; once bytes come, the rest of the
// answer follows at once, so 100 ms without a byte ends it.
LineAnswer Listen(const morvane::link::SerialPort& port, std::chrono::milliseconds limit) {
    LineAnswer answer;
    const auto start = std::chrono::steady_clock::now();
    auto deadline = start + limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{port.fd(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return answer;
        uint8_t chunk[2048];
        // A hang-up can wake poll without any data. The -1 then stands in for the read, and the
        // test below treats it like a read that returned nothing. When data is waiting it is read
        // first, so bytes sent before a hang-up are kept.
        const ssize_t n = (p.revents & POLLIN) ? port.ReadSome(chunk) : -1;
        if (n <= 0) {
            answer.hung_up = true;
            return answer;
        }
        if (answer.bytes.empty()) {
            answer.first_byte_after =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        }
        answer.bytes.insert(answer.bytes.end(), chunk, chunk + n);
        // Replaces the caller's limit once bytes flow. With a limit of 2000 ms and an answer after
        // 1500 ms, listening ends around 1600 ms; an answer that arrives just before the limit
        // still gets its 100 ms.
        deadline = std::chrono::steady_clock::now() + 100ms;
    }
}

// The body of the one frame `wire` holds (between F1 and F2, escapes undone), or nothing
// when it is not exactly one frame.
std::optional<Bytes> BodyOf(const Bytes& wire) {
    // The shortest accepted input is F1 F2, which gives an empty body. That is a value, unlike the
    // nothing returned for bytes that do not form one frame.
    if (wire.size() < 2 || wire.front() != 0xF1 || wire.back() != 0xF2) return std::nullopt;
    Bytes body;
    for (std::size_t i = 1; i + 1 < wire.size(); ++i) {
        // A bare F1 or F2 between the ends means a second frame or a broken one, since inside a
        // body these values appear in their escaped form.
        if (wire[i] == 0xF1 || wire[i] == 0xF2) return std::nullopt;
        if (wire[i] != 0xF0) {
            body.push_back(wire[i]);
        } else if (i + 2 < wire.size() && wire[i + 1] <= 0x03) {
            // An escape is F0 and a code from 00 to 03, standing for F0 plus the code: F0 01
            // becomes F1. The increment steps over the code byte, and the bound on i + 2 keeps the
            // closing F2 from being read as a code.
            body.push_back(static_cast<uint8_t>(0xF0 + wire[++i]));
        } else {
            return std::nullopt;
        }
    }
    return body;
}

// Positions at which two bodies of the same length differ.
std::vector<std::size_t> Differences(const Bytes& a, const Bytes& b) {
    // Compares up to the shorter length and does not report a difference in size. The checks that
    // use it assert equal sizes first.
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i]) at.push_back(i);
    }
    return at;
}

// Each fault of the simulator as the line shows it, against the same request's answer
// without the fault: what it adds, drops, changes or delays.
TEST(BoardWireTest, EachFaultChangesTheLineAsNamed) {
    const Key bluetooth{kMcu, kControl, 0x17};
    const Bytes version_request;
    const Bytes tunnel_request = TunnelRequest(Inner(kModule, kQuery, 0x01, {}));
    using Check = std::function<void(const LineAnswer& clean, const LineAnswer& spoiled)>;
    // One row per fault. The selector and the request must name the same command: for a tunnelled
    // one the request is the outer tunnel frame, while the selector is the ExBat_ export inside
    // it. `listen` limits the wait for the spoiled answer and must exceed the fault's own delay,
    // hence the longer times for kNoReply and kLate.
    const struct {
        Fault fault;
        const char* selector;  // the export whose answer it spoils
        Key request;
        Bytes payload;
        std::chrono::milliseconds listen;
        Check check;
    } cases[] = {
        {{FaultKind::kNoReply},
         "GetMCUVersion",
         kMcuVersion,
         version_request,
         1700ms,
         [](const LineAnswer&, const LineAnswer& spoiled) {
             EXPECT_TRUE(spoiled.bytes.empty());  // not even after a late reply's 1.5 s
             EXPECT_FALSE(spoiled.hung_up);
         }},
        {{FaultKind::kDelay, 300},
         "GetMCUVersion",
         kMcuVersion,
         version_request,
         1000ms,
         [](const LineAnswer& clean, const LineAnswer& spoiled) {
             EXPECT_EQ(spoiled.bytes, clean.bytes);
             EXPECT_GE(spoiled.first_byte_after, 300ms);
         }},
        {{FaultKind::kLate},
         "GetMCUVersion",
         kMcuVersion,
         version_request,
         2000ms,
         [](const LineAnswer& clean, const LineAnswer& spoiled) {
             EXPECT_EQ(spoiled.bytes, clean.bytes);
             EXPECT_GT(spoiled.first_byte_after, 1000ms);  // after the library's wait
         }},
        {{FaultKind::kWrongLength},
         "GetMCUVersion",
         kMcuVersion,
         version_request,
         1000ms,
         [](const LineAnswer& clean, const LineAnswer& spoiled) {
             const auto body = BodyOf(spoiled.bytes);
             ASSERT_TRUE(body);
             // The first three bytes of the body must match those after the clean answer's F1. The
             // reply thus still names its request, and its length is what gives it away.
             EXPECT_EQ(Bytes(body->begin(), body->begin() + 3),
                       Bytes(clean.bytes.begin() + 1, clean.bytes.begin() + 4));
             EXPECT_NE(body->size(), BodyOf(clean.bytes)->size());
         }},
        {{FaultKind::kRefuse, 7},
         "SetBTControl",
         bluetooth,
         {0x01},
         1000ms,
         [&](const LineAnswer& clean, const LineAnswer& spoiled) {
             // The whole wire image is compared, so the refusal is a well-formed frame with a
             // correct CRC that differs from an accepted one in its status byte and what the CRC
             // makes of it.
             EXPECT_EQ(clean.bytes, Wire(bluetooth, {kAccepted}));
             EXPECT_EQ(spoiled.bytes, Wire(bluetooth, {7}));
         }},
        {{FaultKind::kBadCrc},
         "GetMCUVersion",
         kMcuVersion,
         version_request,
         1000ms,
         [](const LineAnswer& clean, const LineAnswer& spoiled) {
             const auto body = BodyOf(spoiled.bytes);
             ASSERT_TRUE(body);
             ASSERT_EQ(body->size(), BodyOf(clean.bytes)->size());
             // The CRC is the last byte of the body, and it must be the one position that changed.
             // A difference elsewhere would mean that the payload was spoiled too.
             EXPECT_EQ(Differences(*body, *BodyOf(clean.bytes)), std::vector<std::size_t>{body->size() - 1});
         }},
        {{FaultKind::kBadEscape},
         "GetMCUVersion",
         kMcuVersion,
         version_request,
         1000ms,
         [](const LineAnswer& clean, const LineAnswer& spoiled) {
             EXPECT_FALSE(BodyOf(spoiled.bytes));
             // The fault adds exactly two bytes, F0 and a code above 03. Finding that pair,
             // cutting it out and getting the clean answer back proves that nothing else was
             // touched.
             ASSERT_EQ(spoiled.bytes.size(), clean.bytes.size() + 2);
             const auto escape =
                 std::ranges::adjacent_find(spoiled.bytes, [](uint8_t a, uint8_t b) { return a == 0xF0 && b > 0x03; });
             ASSERT_NE(escape, spoiled.bytes.end());
             Bytes without = spoiled.bytes;
             without.erase(without.begin() + (escape - spoiled.bytes.begin()),
                           without.begin() + (escape - spoiled.bytes.begin()) + 2);
             EXPECT_EQ(without, clean.bytes);
         }},
        {{FaultKind::kNoise},
         "GetMCUVersion",
         kMcuVersion,
         version_request,
         1000ms,
         [](const LineAnswer& clean, const LineAnswer& spoiled) {
             // Looks for the clean answer as an unbroken run inside what arrived. The stray bytes
             // may have any length or value, provided they lie outside the frame and on both sides
             // of it.
             const auto found = std::ranges::search(spoiled.bytes, clean.bytes);
             ASSERT_FALSE(found.empty());
             EXPECT_NE(found.begin(), spoiled.bytes.begin()) << "stray bytes before the reply";
             EXPECT_NE(found.end(), spoiled.bytes.end()) << "stray bytes after the reply";
         }},
        {{FaultKind::kOverlong},
         "GetMCUVersion",
         kMcuVersion,
         version_request,
         1000ms,
         [](const LineAnswer&, const LineAnswer& spoiled) {
             const auto body = BodyOf(spoiled.bytes);
             ASSERT_TRUE(body);
             EXPECT_GT(body->size(), 1024u);  // more than a receiver collects
         }},
        {{FaultKind::kOneByte},
         "ExBat_GetMCUVersion",
         kTunnel,
         tunnel_request,
         1000ms,
         [](const LineAnswer&, const LineAnswer& spoiled) { EXPECT_EQ(spoiled.bytes, Wire(kTunnel, {0x00})); }},
        {{FaultKind::kBadInnerCrc},
         "ExBat_GetMCUVersion",
         kTunnel,
         tunnel_request,
         1000ms,
         [](const LineAnswer& clean, const LineAnswer& spoiled) {
             const auto body = BodyOf(spoiled.bytes);
             ASSERT_TRUE(body);
             // The tunnel answer's body ends in the inner CRC, the inner F2 and the outer CRC, at
             // size - 3, size - 2 and size - 1. The F2 between them stays, so two positions are
             // expected to differ.
             ASSERT_EQ(body->size(), BodyOf(clean.bytes)->size());
             // The inner CRC (before the inner F2) and so the outer CRC.
             EXPECT_EQ(Differences(*body, *BodyOf(clean.bytes)),
                       (std::vector<std::size_t>{body->size() - 3, body->size() - 1}));
         }},
        {{FaultKind::kHangUp},
         "GetMCUVersion",
         kMcuVersion,
         version_request,
         1000ms,
         [](const LineAnswer&, const LineAnswer& spoiled) {
             EXPECT_TRUE(spoiled.hung_up);
             EXPECT_TRUE(spoiled.bytes.empty());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(FaultKindName(c.fault.kind)));
        // A board for each row: after a hang-up the line is gone, and a late or delayed reply must
        // not run into the next row's answers.
        BoardSimulator board;
        const auto port = morvane::link::SerialPort::Open(board.port());
        ASSERT_TRUE(port);
        const Bytes request = Wire(c.request, c.payload);
        ASSERT_TRUE(port->WriteAll(request, 1s));
        const LineAnswer clean = Listen(*port, 1000ms);
        // Several checks dereference BodyOf(clean.bytes) without looking, and this assertion is
        // what allows them to.
        ASSERT_TRUE(BodyOf(clean.bytes)) << "the answer without the fault is one frame";
        // Set after the clean answer has been heard in full, so the single use of the rule falls
        // on the second request.
        ASSERT_TRUE(board.SetFault(c.selector, c.fault, 1));
        ASSERT_TRUE(port->WriteAll(request, 1s));
        c.check(clean, Listen(*port, c.listen));
    }
}

TEST(BoardWireTest, UnknownRequestsGetNoReply) {
    BoardSimulator board;
    // The library could not send these requests itself, so the test writes the frames by hand. The
    // last one is known to the board, which lets the test end on a reply instead of waiting out a
    // silence.
    RawHost host(board.port());
    ASSERT_TRUE(host.Open());
    host.Send(0x00, 0x02, 0x05, {});       // no such query
    host.Send(0x00, 0x03, 0x0A, {0x01});   // no such control
    host.Send(0x0B, 0x02, 0x07, {});       // no such PoE query
    host.Send(0x0B, 0x03, 0x04, {});       // PoE takes no controls
    host.Send(0x00, 0x05, 0x01, {});       // no such kind
    host.Send(0x00, 0x02, 0x01, {0x00});   // a known query with a payload it does not take
    host.Send(0x00, 0x02, 0x2D, {0x02});   // SIM status of a module that does not exist
    host.Send(0x0B, 0x02, 0x0C, {0x09});   // PoE port 9
    host.Send(0x00, 0x02, 0x23, {58, 1});  // G-sensor register 58
    host.Send(0x00, 0x02, 0x01, {});       // GetMCUVersion: the first to be answered
    const auto reply = host.Receive();
    ASSERT_TRUE(reply);
    // Replies are read in the order they arrive, so an answer to the PoE query 0x07 or the
    // G-sensor read 0x23, for example, would turn up here with its own command.
    EXPECT_EQ(reply->command, 0x01);
    EXPECT_EQ(reply->payload, std::vector<uint8_t>{defaults::kMcuVersion});
}

TEST(BoardWireTest, ControlsWithValuesOutOfRangeAreRefused) {
    BoardSimulator board;
    RawHost host(board.port());
    ASSERT_TRUE(host.Open());
    const struct {
        uint8_t command;
        std::vector<uint8_t> payload;
    } refused[] = {
        {0x1D, {0x02}},              // watchdog time-out below 3 s
        {0x1C, {0x01}},              // watchdog enable is 0x80
        {0x17, {0x02}},              // Bluetooth switch
        {0x15, {0x04}},              // a WWAN bit that does not exist
        {0x12, {0x04}},              // protection level
        {0x13, {24, 0, 0}},          // alarm hour
        {0x09, {12, 60, 0}},         // clock minute
        {0x20, {0x00}},              // flash update without its 01
        {0x2D, {0x02, 0x00}},        // SIM module
        {0x23, {0x01, 0x02, 0xAA}},  // G-sensor write whose count does not match its data
        {0x21, {}},                  // no payload
    };
    for (const auto& r : refused) {
        // Kind 0x03 to target 0x00 is a control to the board itself. Unlike the unknown requests
        // above, a known control with a bad value does get a reply: a frame with the same command
        // and the refusal as its one payload byte.
        host.Send(0x00, 0x03, r.command, r.payload);
        const auto ack = host.Receive();
        ASSERT_TRUE(ack) << int(r.command);
        EXPECT_EQ(ack->command, r.command);
        EXPECT_EQ(ack->payload, std::vector<uint8_t>{kRefused}) << int(r.command);
    }
    // The board is fresh and was sent nothing but refused controls, so its settings must still
    // equal the defaults. This catches a value that is stored first and refused afterwards.
    const auto unchanged = board.Model([](BoardModel& m) { return m.settings == McuSettings::Defaults(); });
    EXPECT_TRUE(unchanged);
}

TEST(BoardWireTest, PacedRepliesTakeTheLinesTime) {
    // 1200 baud: 8.3 ms a byte; a link-status reply is 14 bytes on the wire (117 ms),
    // and the board thinks 50 ms before it answers.
    SimulatorOptions options;
    options.pace_baud = 1200;
    options.processing_delay = 50ms;
    BoardSimulator board(options);
    RawHost host(board.port());
    ASSERT_TRUE(host.Open());
    // Timing starts before the request is written and stops when Receive has the complete frame,
    // so it spans the thinking time and the reply down to its closing F2.
    const auto start = std::chrono::steady_clock::now();
    host.Send(0x0B, 0x02, 0x10, {});
    const auto reply = host.Receive();
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload.size(), 8u);
    // Encoding the payload again gives the reply's true length on the wire, including any escapes:
    // F1, three header bytes, eight payload bytes, the CRC and F2 make 14 when nothing needs
    // escaping.
    const auto wire = morvane::wire::EncodeFrame(0x0B, 0x02, 0x10, reply->payload).size();
    // Counts 8 ms a byte instead of 8.3 to leave a small margin: for 14 bytes the bound is 50 +
    // 112 = 162 ms, against about 167 ms expected. There is no upper bound, so a slow machine does
    // not fail the test.
    EXPECT_GE(took, 50ms + wire * 8ms);
}

}  // namespace
