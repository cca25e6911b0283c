// The simulated board without a line: the model under a test's clock (battery, clock,
// wake-up alarm, watchdog, G-sensor), the firmware's reading of tunnel requests, and
// what each wire-level fault does to a frame as a receiver sees it.
#include "board_model.h"
#include "board_commands.h"
#include "board_defaults.h"
#include "board_firmware.h"
#include "command_catalog.h"
#include "frame_collector.h"
#include "frame_shaping.h"
#include "protocol_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace morvane::sim;
using namespace std::chrono_literals;
namespace defaults = morvane::sim::defaults;
namespace codec = morvane::wire;
using morvane::test::Bytes;
using morvane::test::Inner;
using morvane::test::TunnelRequest;

namespace {

// Moves a BoardModel to chosen moments and compares its state, events and notices with values
// worked out by hand, then gives decoded tunnel requests to Respond, and passes shaped replies
// through the receive side's collector and decoder. The model tests run on a clock that moves when
// At is called, and taking events or notices empties them, so the order of At, the setters and the
// Take calls matters. The fault tests compare the whole list of receive results, so a lost or
// extra frame fails them as well.
constexpr uint32_t kTenToMidnight = 23 * 3600 + 59 * 60 + 50;

// Starts each test with a new model whose clock reads 23:59:50, so that ten seconds later the day
// changes. t0_ is declared before model_ because members are initialised in that order and the
// model is built from it.
class ModelTest : public ::testing::Test {
protected:
    BoardModel::Clock::time_point t0_{};
    BoardModel model_{t0_, kTenToMidnight, 7};

    // The time counts from the start of the test, not from the previous call: At(15s) followed by
    // At(20s) moves the model by five seconds.
    void At(std::chrono::seconds elapsed) { model_.Advance(t0_ + elapsed); }
};

TEST_F(ModelTest, BatteryChargesToFullThenRunsTheComputerUntilTheDelayEnds) {
    BatteryModule& b = model_.exbat;
    EXPECT_EQ(b.State(), BatteryModule::kChargeNow);
    EXPECT_EQ(b.CapacityPercent(), 87);
    At(100s);  // 1 % every 10 s
    EXPECT_EQ(b.CapacityPercent(), 97);
    EXPECT_EQ(b.CurrentMilliamps(), defaults::kTopUpCurrentMa);
    // From 87 % the battery is full after 130 s, so at 200 s the charge has stopped at 100 %.
    At(200s);
    EXPECT_EQ(b.CapacityPercent(), 100);
    EXPECT_EQ(b.State(), BatteryModule::kChargeFinish);
    EXPECT_EQ(b.CurrentMilliamps(), 0);
    EXPECT_EQ(b.StatusWord() & 0x0020, 0x0020);
    EXPECT_EQ(b.Millivolts(), defaults::kFullMillivolts);
    EXPECT_EQ(model_.TakeBatteryEvents(), 0);

    // The supply is lost at 200 s, and the discharge and the 600 s delay both count from there.
    model_.SetSupplyDecivolts(0);
    EXPECT_EQ(model_.TakeBatteryEvents(), kBatteryVinLost);
    EXPECT_EQ(b.State(), BatteryModule::kDischargeNow);
    EXPECT_EQ(b.DelaySecondsNow(), 600);
    EXPECT_EQ(b.StatusWord() & 0x0040, 0x0040);
    // 150 s on battery cost 10 %, and the delay has gone from 600 s to 450 s.
    At(350s);  // 1 % every 15 s on battery
    EXPECT_EQ(b.CapacityPercent(), 90);
    EXPECT_EQ(b.DelaySecondsNow(), 450);
    EXPECT_LT(b.Millivolts(), defaults::kFullMillivolts);
    EXPECT_GT(b.TemperatureCelsius(), defaults::kTemperatureCelsius);
    // 600 s at 1 % every 15 s use 40 %, which leaves 60 %.
    At(800s);  // the ten minutes are over: the module has cut the power
    EXPECT_EQ(b.State(), BatteryModule::kIdle);
    EXPECT_EQ(b.DelaySecondsNow(), 0);
    EXPECT_EQ(b.CapacityPercent(), 60);
    At(900s);
    EXPECT_EQ(b.CapacityPercent(), 60) << "no drain once the power is cut";

    // The supply's return raises no event, but it starts charging again and sets the delay back to
    // its full 600 s.
    model_.SetSupplyDecivolts(125);
    EXPECT_EQ(model_.TakeBatteryEvents(), 0);
    EXPECT_EQ(b.State(), BatteryModule::kChargeNow);
    EXPECT_EQ(b.DelaySecondsNow(), 600);
}

TEST_F(ModelTest, LowBatteryAndTemperatureEventsComeOncePerCrossing) {
    model_.SetBatteryCapacity(10.5);
    // A supply of 5.0 V counts as lost just as 0 V does.
    model_.SetSupplyDecivolts(50);
    EXPECT_EQ(model_.TakeBatteryEvents(), kBatteryVinLost);
    // Ten seconds on battery take about 0.67 %, so 10.5 % falls to about 9.8 % and crosses the low
    // mark. At 20 s the charge is lower still, but the crossing has already been reported.
    At(10s);
    EXPECT_EQ(model_.TakeBatteryEvents(), kBatteryLow);
    At(20s);
    EXPECT_EQ(model_.TakeBatteryEvents(), 0);

    model_.SetBatteryTemperature(65);
    EXPECT_EQ(model_.TakeBatteryEvents(), kBatteryOverTemperature);
    EXPECT_EQ(model_.exbat.StatusWord() & 0x1000, 0x1000);
    At(30s);  // cooling down raises nothing
    EXPECT_EQ(model_.TakeBatteryEvents(), 0);
    model_.SetBatteryTemperature(-5);
    EXPECT_EQ(model_.TakeBatteryEvents(), kBatteryUnderTemperature);

    model_.SetSupplyDecivolts(130);  // too cold to charge
    EXPECT_EQ(model_.exbat.State(), BatteryModule::kChargeStop);
    EXPECT_EQ(model_.exbat.CurrentMilliamps(), 0);
}

TEST_F(ModelTest, ClockRunsAndTheWakeUpAlarmFiresOnlyWhenEnabled) {
    // 23:59:50 plus 15 s is 00:00:05, past midnight.
    At(15s);
    EXPECT_EQ(model_.RtcTime(), (std::array<uint8_t, 3>{0, 0, 5}));
    model_.settings.alarm = {0, 0, 10};
    // The clock now stands exactly at the alarm time, so the disabled function is the one reason
    // for the silence.
    At(20s);
    EXPECT_TRUE(model_.TakeNotices().empty()) << "the wake-up function is off";

    model_.settings.rtc_wakeup = 1;
    // Setting the clock back to 00:00:08 at 20 s brings the alarm time round again: 21 s is
    // 00:00:09 and 22 s is 00:00:10.
    model_.SetRtcTime(0, 0, 8);
    At(21s);
    EXPECT_TRUE(model_.TakeNotices().empty());
    At(22s);
    const auto notices = model_.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("00:00:10"), std::string::npos) << notices[0];
    At(60s);
    EXPECT_TRUE(model_.TakeNotices().empty());
    // This single step covers almost a whole day and ends on the alarm time, and it must give one
    // notice.
    At(22s + 24h);
    EXPECT_EQ(model_.TakeNotices().size(), 1u) << "again the next day";
}

TEST_F(ModelTest, WatchdogExpiresUnlessKicked) {
    model_.settings.watchdog_control = 0x80;
    model_.settings.watchdog_timeout = 10;
    model_.KickWatchdog();
    At(9s);
    // The kick at 9 s restarts the 10 s timeout, which moves the expiry from 10 s to 19 s. At 18 s
    // only nine seconds have passed since the kick.
    model_.KickWatchdog();
    At(18s);
    EXPECT_TRUE(model_.TakeNotices().empty());
    EXPECT_FALSE(model_.WatchdogExpired());
    At(19s);
    EXPECT_TRUE(model_.WatchdogExpired());
    EXPECT_EQ(model_.TakeNotices().size(), 1u);
    At(40s);
    EXPECT_TRUE(model_.TakeNotices().empty()) << "reported once";
    model_.settings.watchdog_control = 0;
    model_.KickWatchdog();
    At(100s);
    EXPECT_FALSE(model_.WatchdogExpired());
}

TEST_F(ModelTest, TheDelayedPowerOffCutsThePowerItsDelayAfterTheIgnitionGoesOff) {
    struct Case {
        uint8_t delay_option;
        std::chrono::seconds cut_after;
    };
    // Off delay codes 0 and 1 (20 s, 1 min) with the switch on; the switch off cuts at once.
    for (const Case& c : {Case{0x40, 20s}, Case{0x41, 60s}, Case{0x01, 0s}}) {
        BoardModel model{t0_, kTenToMidnight, 7};
        model.settings.delay_option = c.delay_option;
        model.Advance(t0_ + 5s);
        model.SetIgnition(false);
        if (c.cut_after > 0s) {
            model.Advance(t0_ + 5s + c.cut_after - 1s);
            EXPECT_FALSE(model.TakePowerCut()) << int(c.delay_option);
            model.Advance(t0_ + 5s + c.cut_after);
        }
        EXPECT_TRUE(model.TakePowerCut()) << int(c.delay_option);
        const auto notices = model.TakeNotices();
        EXPECT_NE(std::find(notices.begin(), notices.end(), "power cut"), notices.end());
        model.Advance(t0_ + 1h);
        EXPECT_FALSE(model.TakePowerCut()) << "once";
    }
}

TEST_F(ModelTest, TheIgnitionBackOnBeforeTheDelayKeepsThePower) {
    model_.settings.delay_option = 0x40;  // 20 s
    model_.SetIgnition(false);
    At(19s);
    model_.SetIgnition(true);
    At(60s);
    EXPECT_FALSE(model_.TakePowerCut());
    model_.SetIgnition(true);  // already on: nothing starts
    model_.SetIgnition(false);
    At(79s);
    EXPECT_FALSE(model_.TakePowerCut());
    At(80s);
    EXPECT_TRUE(model_.TakePowerCut());
}

TEST_F(ModelTest, FlashHoldsWhatWasSavedAndDefaultsStayDefaults) {
    model_.settings.leds = 0x0F;
    model_.SaveToFlash();
    model_.settings.leds = 0x03;
    // Loading the defaults replaces the working settings but leaves the flash alone, so the
    // restart brings back the saved 0x0F and not the unsaved 0x03.
    model_.LoadDefaults();
    EXPECT_EQ(model_.settings, McuSettings::Defaults());
    model_.Restart();
    EXPECT_EQ(model_.settings.leds, 0x0F);
}

TEST(GSensorTest, SamplesFollowOffsetsAndRange) {
    GSensor sensor(3);
    // Reads the six data bytes before looking at the last sample, so that each call reports z
    // under the offset and range set at that moment.
    const auto z = [&] {
        sensor.Read(GSensor::kDataX0, 6);
        return sensor.LastSample()[2];
    };
    EXPECT_NEAR(z(), 256, defaults::kSampleJitter);
    // -16 x 15.6 mg is about -0.25 g, or -64 counts at 256 per g: 256 - 64 = 192.
    const Bytes offset_z{0xF0};  // -16 x 15.6 mg
    ASSERT_TRUE(sensor.Write(32, offset_z));
    EXPECT_NEAR(z(), 192, defaults::kSampleJitter + 1);
    const Bytes eight_g{0x02};  // DATA_FORMAT: +-8 g, 10 bits: 64 counts per g
    ASSERT_TRUE(sensor.Write(49, eight_g));
    // The offset still applies after the range change: 0.75 g x 64 counts per g = 48.
    EXPECT_NEAR(z(), 48, 2);

    EXPECT_FALSE(sensor.Write(0, Bytes{1})) << "the device id is not writable";
    // A write that runs past the last register is refused, whereas the read below is cut to the
    // one register that exists.
    EXPECT_FALSE(sensor.Write(57, Bytes{1, 2})) << "no register 58";
    EXPECT_EQ(sensor.Read(57, 5).size(), 1u);
    EXPECT_TRUE(sensor.Read(58, 1).empty());
}

TEST(BoardCommandsTest, OneEntryPerExportWithDistinctFrames) {
    const auto& commands = BoardCommands();
    EXPECT_EQ(commands.size(), 26u + 21u + 6u + 21u);
    std::set<std::string> names;
    // The tunnel flag is part of the key, so a direct and a tunnelled command may share the same
    // three bytes.
    std::set<std::tuple<bool, uint8_t, uint8_t, uint8_t>> keys;
    for (const BoardCommand& c : commands) {
        names.insert(c.name);
        keys.insert({c.tunnel, c.key.target, c.key.kind, c.key.code});
    }
    EXPECT_EQ(names.size(), commands.size());
    EXPECT_EQ(keys.size(), commands.size());
}

// The protocol's catalog, from which the library's exports and the read-only rule come,
// names exactly the commands the simulated board's own table answers.
TEST(BoardCommandsTest, TheProtocolsCatalogNamesExactlyTheBoardsCommands) {
    using Key = std::tuple<bool, uint8_t, uint8_t, uint8_t>;
    std::set<Key> board;
    for (const BoardCommand& c : BoardCommands()) board.insert({c.tunnel, c.key.target, c.key.kind, c.key.code});
    std::set<Key> catalog;
    for (const codec::Command& c : codec::kCommands)
        catalog.insert({c.route == codec::Route::kBatteryTunnel, c.target, c.kind, c.code});
    EXPECT_EQ(catalog.size(), codec::kCommands.size());
    EXPECT_EQ(catalog, board);
}

// ---- The firmware's side of the tunnel ----------------------------------------------

ReceivedFrame Tunnel(Bytes payload) {
    using morvane::test::kTunnel;
    return {kTunnel.target, kTunnel.kind, kTunnel.command, std::move(payload), {}};
}

TEST(BoardFirmwareTest, TunnelRequestsAreCheckedBeforeTheModuleSeesThem) {
    BoardModel model({}, 0, 1);
    const Bytes version = Inner(0x00, 0x02, 0x01, {});  // ExBat_GetMCUVersion
    const auto reply = Respond(model, Tunnel(TunnelRequest(version)));
    ASSERT_TRUE(reply && reply->inner);
    // The good request comes first, which shows that the refusals below come from the damage and
    // not from the command.
    EXPECT_EQ(reply->inner->payload, Bytes{defaults::kExbatMcuVersion});

    struct Case {
        const char* what;
        Bytes payload;
    };
    const Case malformed[] = {
        {"length field counts F1 and F2 once", TunnelRequest(version, -2)},
        {"inner CRC wrong", TunnelRequest({0xF1, 0x00, 0x02, 0x01, 0xAD, 0xF2})},
        {"no end byte", TunnelRequest({0xF1, 0x00, 0x02, 0x01, 0xAC, 0x00})},
        {"too short", TunnelRequest({0xF1, 0x00, 0xAC, 0xF2})},
        {"no length field", Bytes{0x08}},
    };
    for (const Case& c : malformed) {
        const auto answer = Respond(model, Tunnel(c.payload));
        ASSERT_TRUE(answer) << c.what;
        EXPECT_FALSE(answer->inner) << c.what;
        EXPECT_EQ(answer->payload, Bytes{0x00}) << c.what;  // no battery frame
    }
    // A well-formed request for a command the module does not have gets no answer.
    EXPECT_FALSE(Respond(model, Tunnel(TunnelRequest(Inner(0x0A, 0x02, 0x09, {})))));
}

// ---- What the wire-level faults do to a frame ------------------------------------------

// Feeds `wire` through the receive side's collector and decoder: one result per frame
// (a good frame, a malformed one, one with a bad CRC, an overflow).
enum Received { kGood, kMalformed, kBadCrc, kOverflow };

// Feed may stop in the middle of the input, so the rest is offered again until nothing is left;
// this relies on each call consuming at least one byte. Steps that complete no frame add no
// result, so a frame cut off at the end leaves no trace. The payload of the last good frame is
// kept, and without one the caller's buffer stays as it was.
std::vector<Received> Receive(const Bytes& wire, Bytes* payload = nullptr) {
    codec::FrameCollector collector;
    std::vector<Received> results;
    std::span<const uint8_t> pending(wire);
    while (!pending.empty()) {
        const auto step = collector.Feed(pending);
        pending = pending.subspan(step.consumed);
        if (step.outcome == codec::FrameCollector::Outcome::kOverflow) results.push_back(kOverflow);
        if (step.outcome != codec::FrameCollector::Outcome::kFrame) continue;
        Bytes body(codec::kMaxCollected);
        codec::DecodedFrame frame;
        const codec::Decoded result = codec::DecodeFrame(collector.Collected(), body, frame);
        results.push_back(result == codec::Decoded::kFrame    ? kGood
                          : result == codec::Decoded::kBadCrc ? kBadCrc
                                                              : kMalformed);
        if (payload && result == codec::Decoded::kFrame) payload->assign(frame.payload.begin(), frame.payload.end());
    }
    return results;
}

TEST(FrameShapingTest, WireFaultsSpoilTheFrameTheWayTheyAreNamed) {
    // Payloads whose CRC is escaped on the wire (F0 to F3) and one whose CRC is not.
    std::vector<Bytes> payloads;
    // The checksum runs over the same three header bytes as the frame below. For a fixed header a
    // CRC-8 gives a different value for each last byte, so F0 to F3 each turn up once among the
    // 256 candidates.
    for (int b = 0; b < 256 && payloads.size() < 4; ++b) {
        const Bytes body{0x00, 0x02, 0x01, static_cast<uint8_t>(b)};
        if (codec::NeedsEscape(codec::Crc8(body))) payloads.push_back({static_cast<uint8_t>(b)});
    }
    ASSERT_EQ(payloads.size(), 4u);
    payloads.push_back({0x15});
    for (const Bytes& p : payloads) {
        const OutgoingFrame frame{"GetMCUVersion", true, false, 0x00, 0x02, 0x01, p, {}};
        SCOPED_TRACE(int(p[0]));
        Bytes received;
        EXPECT_EQ(Receive(Shape(frame, std::nullopt).wire, &received), std::vector{kGood});
        EXPECT_EQ(received, p);
        EXPECT_EQ(Receive(Shape(frame, Fault{FaultKind::kBadCrc}).wire), std::vector{kBadCrc});
        EXPECT_EQ(Receive(Shape(frame, Fault{FaultKind::kBadEscape}).wire), std::vector{kMalformed});
        EXPECT_EQ(Receive(Shape(frame, Fault{FaultKind::kOverlong}).wire), std::vector{kOverflow});
        // Receive leaves the buffer alone when no good frame arrives, so without this the earlier
        // payload could pass for the new one.
        received.clear();
        EXPECT_EQ(Receive(Shape(frame, Fault{FaultKind::kNoise}).wire, &received), std::vector{kGood});
        EXPECT_EQ(received, p);
    }
}

TEST(FrameShapingTest, ContentFaultsChangeWhatTheFrameCarries) {
    const OutgoingFrame ack{"SetBTControl", true, true, 0x00, 0x03, 0x17, {kAccepted}, {}};
    // The value that goes with the fault replaces the acknowledgement byte.
    EXPECT_EQ(Shape(ack, Fault{FaultKind::kRefuse, 7}).wire, codec::EncodeFrame(0x00, 0x03, 0x17, Bytes{7}));
    // The wrong length adds a zero byte to this one-byte answer; the tunnel answer further down
    // loses a byte instead, from 9 to 8.
    EXPECT_EQ(Shape(ack, Fault{FaultKind::kWrongLength}).wire, codec::EncodeFrame(0x00, 0x03, 0x17, Bytes{1, 0}));
    EXPECT_TRUE(Shape(ack, Fault{FaultKind::kNoReply}).wire.empty());
    const auto hang_up = Shape(ack, Fault{FaultKind::kHangUp});
    EXPECT_TRUE(hang_up.hang_up);
    EXPECT_TRUE(hang_up.wire.empty());
    EXPECT_EQ(Shape(ack, Fault{FaultKind::kLate}).delay, 1500ms);

    const OutgoingFrame tunnel{
        "ExBat_GetSupplyVoltage", true, false, 0x80, 0x06, 0x01, {}, InnerFrame{0x00, 0x02, 0x0B, {0xD8, 0x04}}};
    // The inner reply of 8 bytes after the leading byte: F1 00 02 0B D8 04 crc F2.
    Bytes payload;
    ASSERT_EQ(Receive(Shape(tunnel, std::nullopt).wire, &payload), std::vector{kGood});
    ASSERT_EQ(payload.size(), 9u);
    EXPECT_EQ(payload[0], 0x01);  // carries a battery frame
    // Index 0 is the leading byte and index 1 the inner F1, so the checksum covers the five bytes
    // at 2 to 6 and is stored at 7, before the F2 at 8.
    EXPECT_EQ(codec::Crc8(std::span(payload).subspan(2, 5)), payload[7]);
    ASSERT_EQ(Receive(Shape(tunnel, Fault{FaultKind::kWrongLength}).wire, &payload), std::vector{kGood});
    EXPECT_EQ(payload.size(), 8u);
    // The outer frame still decodes as good, because its own checksum is made over the spoiled
    // inner bytes. The damage shows only when the inner checksum is worked out again.
    ASSERT_EQ(Receive(Shape(tunnel, Fault{FaultKind::kBadInnerCrc}).wire, &payload), std::vector{kGood});
    EXPECT_NE(codec::Crc8(std::span(payload).subspan(2, 5)), payload[7]);
    ASSERT_EQ(Receive(Shape(tunnel, Fault{FaultKind::kOneByte}).wire, &payload), std::vector{kGood});
    EXPECT_EQ(payload, Bytes{0x00});
    // The same fault holds a tunnel answer back for 2500 ms, against 1500 ms for the direct one
    // above.
    EXPECT_EQ(Shape(tunnel, Fault{FaultKind::kLate}).delay, 2500ms);
}

}  // namespace
