// The MCU's control commands against a scripted board on a real pty: request bytes and
// payload packing, every argument range at its bounds, acknowledgement pass-through,
// and acknowledgements the library must not take as the answer.
#include "connected_fixture.h"
#include "protocol_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <vector>

using namespace morvane::test;

namespace {

// On the wire this is target 0x00 and kind 0x03, as the complete frames in kEncodings show.
constexpr Key ControlKey(uint8_t code) { return {kMcu, kControl, code}; }

using Arguments = std::array<int32_t, 4>;
using Call = int32_t (*)(const Arguments&);

// Both bounds are inclusive. They are 64 bits wide so that max + 1 and min - 1 can be formed
// without overflow, whatever 32-bit bounds a row has.
struct Range {
    int64_t min;
    int64_t max;
};
constexpr Range kSwitch{0, 1};

// One control with integer arguments and the range of each, in checking order.
struct Member {
    const char* name;
    uint8_t code;
    // A lambda without captures, so it converts to a plain function pointer. It takes as many
    // leading entries of the array as the control has arguments and ignores the others.
    Call call;
    // One entry for each argument, in the order of the parameters. The bounds test takes the
    // number of arguments from its size, so a range left out here means an argument that is not
    // tested.
    std::vector<Range> ranges;
};

// SetGsensorData is not in this table because it takes a buffer; it has its own test further down.
// SetWatchdogTimer is the one row whose minimum is not 0, which matters for the values tried just
// below the range.
const Member kMembers[] = {
    {"SetLoadDefault", 0x08, [](const Arguments&) { return SetLoadDefault(); }, {}},
    {"SetRTCTimer",
     0x09,
     [](const Arguments& a) { return SetRTCTimer(a[0], a[1], a[2]); },
     {{0, 23}, {0, 59}, {0, 59}}},
    {"SetDelayTimeOption",
     0x11,
     [](const Arguments& a) { return SetDelayTimeOption(a[0], a[1], a[2], a[3]); },
     {{0, 7}, kSwitch, {0, 7}, kSwitch}},
    {"SetStartupShutdownOption", 0x12, [](const Arguments& a) { return SetStartupShutdownOption(a[0]); }, {{0, 3}}},
    {"SetAlarmTimer",
     0x13,
     [](const Arguments& a) { return SetAlarmTimer(a[0], a[1], a[2]); },
     {{0, 23}, {0, 59}, {0, 59}}},
    {"SetWWANControl",
     0x15,
     [](const Arguments& a) { return SetWWANControl(a[0], a[1], a[2]); },
     {kSwitch, kSwitch, kSwitch}},
    {"SetWiFiControl",
     0x16,
     [](const Arguments& a) { return SetWiFiControl(a[0], a[1], a[2], a[3]); },
     {kSwitch, kSwitch, kSwitch, kSwitch}},
    {"SetBTControl", 0x17, [](const Arguments& a) { return SetBTControl(a[0]); }, {kSwitch}},
    {"SetGPSControl", 0x18, [](const Arguments& a) { return SetGPSControl(a[0]); }, {kSwitch}},
    {"SetUSBControl",
     0x19,
     [](const Arguments& a) { return SetUSBControl(a[0], a[1], a[2]); },
     {kSwitch, kSwitch, kSwitch}},
    {"SetRTCControl", 0x1B, [](const Arguments& a) { return SetRTCControl(a[0]); }, {kSwitch}},
    {"SetWatchdogControl", 0x1C, [](const Arguments& a) { return SetWatchdogControl(a[0]); }, {kSwitch}},
    {"SetWatchdogTimer", 0x1D, [](const Arguments& a) { return SetWatchdogTimer(a[0]); }, {{3, 255}}},
    {"SetFlashUpdate", 0x20, [](const Arguments&) { return SetFlashUpdate(); }, {}},
    {"SetMDOControl",
     0x21,
     [](const Arguments& a) { return SetMDOControl(a[0], a[1], a[2], a[3]); },
     {kSwitch, kSwitch, kSwitch, kSwitch}},
    {"SetSIMCardSelect", 0x2D, [](const Arguments& a) { return SetSIMCardSelect(a[0], a[1]); }, {kSwitch, kSwitch}},
    {"SetProgramLEDControl",
     0x33,
     [](const Arguments& a) { return SetProgramLEDControl(a[0], a[1], a[2], a[3]); },
     {kSwitch, kSwitch, kSwitch, kSwitch}},
    {"SetWakeOnLanControl", 0x36, [](const Arguments& a) { return SetWakeOnLanControl(a[0]); }, {kSwitch}},
    {"SetExternal12VControl", 0x37, [](const Arguments& a) { return SetExternal12VControl(a[0]); }, {kSwitch}},
    {"SetPCIE_SATA_Mode", 0x40, [](const Arguments& a) { return SetPCIE_SATA_Mode(a[0]); }, {kSwitch}},
};

// The codes of kMembers plus 0x23, the G-sensor write. The list serves twice: SetUp scripts an
// acknowledgement for each code, and the stray-frame test treats every code outside it as unknown.
// A new control therefore belongs in both kMembers and this list.
const std::initializer_list<uint8_t> kControlCodes = {0x08, 0x09, 0x11, 0x12, 0x13, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1B,
                                                      0x1C, 0x1D, 0x20, 0x21, 0x23, 0x2D, 0x33, 0x36, 0x37, 0x40};

class McuControls : public ConnectedTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, and the replies are scripted on its board afterwards.
        ConnectedTest::SetUp();
        // 0x01 is the acknowledgement that comes back as RC_SUCCESS. A test that needs another
        // answer scripts the same key again.
        for (const uint8_t code : kControlCodes) board().Reply(ControlKey(code), {0x01});
    }
};

// A plain TEST under a suite name of its own, since GoogleTest does not allow TEST and TEST_F in
// one suite. The arguments are invalid for every control that has some, so the result shows that
// the connection is checked before the arguments.
TEST(McuControlsDisconnected, EveryMemberIsNotConnectedWhateverItsArguments) {
    Disconnect();
    for (const Member& member : kMembers) {
        EXPECT_EQ(member.call({-1, -1, -1, -1}), RC_NOT_CONNECTED) << member.name;
    }
    EXPECT_EQ(SetGsensorData(0, nullptr, 0), RC_NOT_CONNECTED);
}

struct Encoding {
    // Shown by SCOPED_TRACE, so that a failure names the exact call.
    const char* call;
    int32_t (*send)();
    uint8_t code;
    // The payload before escaping; the wire field, where given, shows it escaped.
    Bytes payload;
    Bytes wire;  // the complete frame, where it is given byte for byte
};

// Bit positions follow from these rows. SetDelayTimeOption puts argument 1 in bits 0 to 2,
// argument 3 in bits 3 to 5, argument 2 in bit 6 and argument 4 in bit 7: (7, 0, 2, 1) is 0x07 +
// 0x10 + 0x80 = 0x97. SetWWANControl uses bits 1, 0 and 3 in argument order, SetWiFiControl bits
// 0, 1, 3 and 4, SetUSBControl bits 1, 2 and 3. SetWatchdogControl uses bit 7 alone.
// SetFlashUpdate takes no argument yet sends a fixed 0x01.
const Encoding kEncodings[] = {
    {"SetLoadDefault()", [] { return SetLoadDefault(); }, 0x08, {}, {0xF1, 0x00, 0x03, 0x08, 0x44, 0xF2}},
    {"SetFlashUpdate()", [] { return SetFlashUpdate(); }, 0x20, {0x01}, {0xF1, 0x00, 0x03, 0x20, 0x01, 0x48, 0xF2}},
    {"SetRTCTimer(23, 59, 59)",
     [] { return SetRTCTimer(23, 59, 59); },
     0x09,
     {0x17, 0x3B, 0x3B},
     {0xF1, 0x00, 0x03, 0x09, 0x17, 0x3B, 0x3B, 0xE8, 0xF2}},
    {"SetWatchdogTimer(60)",
     [] { return SetWatchdogTimer(60); },
     0x1D,
     {0x3C},
     {0xF1, 0x00, 0x03, 0x1D, 0x3C, 0xA4, 0xF2}},
    {"SetWatchdogTimer(240)",
     [] { return SetWatchdogTimer(240); },
     0x1D,
     {0xF0},
     {0xF1, 0x00, 0x03, 0x1D, 0xF0, 0x00, 0xFA, 0xF2}},
    {"SetDelayTimeOption(1, 1, 1, 1)",
     [] { return SetDelayTimeOption(1, 1, 1, 1); },
     0x11,
     {0xC9},
     {0xF1, 0x00, 0x03, 0x11, 0xC9, 0x46, 0xF2}},
    {"SetDelayTimeOption(7, 0, 2, 1)", [] { return SetDelayTimeOption(7, 0, 2, 1); }, 0x11, {0x97}, {}},
    {"SetDelayTimeOption(0, 1, 0, 0)", [] { return SetDelayTimeOption(0, 1, 0, 0); }, 0x11, {0x40}, {}},
    {"SetDelayTimeOption(0, 0, 7, 0)", [] { return SetDelayTimeOption(0, 0, 7, 0); }, 0x11, {0x38}, {}},
    {"SetStartupShutdownOption(3)", [] { return SetStartupShutdownOption(3); }, 0x12, {0x03}, {}},
    {"SetAlarmTimer(6, 30, 59)", [] { return SetAlarmTimer(6, 30, 59); }, 0x13, {0x06, 0x1E, 0x3B}, {}},
    {"SetWWANControl(1, 0, 1)", [] { return SetWWANControl(1, 0, 1); }, 0x15, {0x0A}, {}},
    {"SetWWANControl(0, 1, 0)", [] { return SetWWANControl(0, 1, 0); }, 0x15, {0x01}, {}},
    {"SetWiFiControl(1, 1, 1, 1)", [] { return SetWiFiControl(1, 1, 1, 1); }, 0x16, {0x1B}, {}},
    {"SetWiFiControl(0, 0, 1, 0)", [] { return SetWiFiControl(0, 0, 1, 0); }, 0x16, {0x08}, {}},
    {"SetBTControl(1)", [] { return SetBTControl(1); }, 0x17, {0x01}, {}},
    {"SetGPSControl(1)", [] { return SetGPSControl(1); }, 0x18, {0x01}, {}},
    {"SetUSBControl(1, 1, 1)", [] { return SetUSBControl(1, 1, 1); }, 0x19, {0x0E}, {}},
    {"SetUSBControl(1, 0, 0)", [] { return SetUSBControl(1, 0, 0); }, 0x19, {0x02}, {}},
    {"SetRTCControl(1)", [] { return SetRTCControl(1); }, 0x1B, {0x01}, {}},
    {"SetWatchdogControl(1)", [] { return SetWatchdogControl(1); }, 0x1C, {0x80}, {}},
    {"SetWatchdogControl(0)", [] { return SetWatchdogControl(0); }, 0x1C, {0x00}, {}},
    {"SetMDOControl(1, 0, 0, 1)", [] { return SetMDOControl(1, 0, 0, 1); }, 0x21, {0x09}, {}},
    {"SetMDOControl(0, 1, 1, 0)", [] { return SetMDOControl(0, 1, 1, 0); }, 0x21, {0x06}, {}},
    {"SetSIMCardSelect(1, 1)", [] { return SetSIMCardSelect(1, 1); }, 0x2D, {0x01, 0x01}, {}},
    {"SetSIMCardSelect(0, 1)", [] { return SetSIMCardSelect(0, 1); }, 0x2D, {0x00, 0x01}, {}},
    {"SetProgramLEDControl(0, 1, 0, 1)", [] { return SetProgramLEDControl(0, 1, 0, 1); }, 0x33, {0x0A}, {}},
    {"SetWakeOnLanControl(1)", [] { return SetWakeOnLanControl(1); }, 0x36, {0x01}, {}},
    {"SetExternal12VControl(1)", [] { return SetExternal12VControl(1); }, 0x37, {0x01}, {}},
    {"SetPCIE_SATA_Mode(1)", [] { return SetPCIE_SATA_Mode(1); }, 0x40, {0x01}, {}},
};

TEST_F(McuControls, EveryMemberPacksItsPayload) {
    for (const Encoding& row : kEncodings) {
        SCOPED_TRACE(row.call);
        // Must be an ASSERT: after a failed send, the last request on the board could belong to
        // the row before, or there might be none.
        ASSERT_EQ(row.send(), RC_SUCCESS);
        const auto request = board().Requests().back();
        EXPECT_EQ((Key{request.target, request.kind, request.command}), ControlKey(row.code));
        EXPECT_EQ(request.payload, row.payload);
        if (!row.wire.empty()) {
            EXPECT_EQ(request.wire, row.wire);
        }
    }
}

// For each argument in turn, with the others at their minimum: both bounds are sent,
// one past either bound and the negative extremes are refused before anything is sent.
TEST_F(McuControls, EveryArgumentIsCheckedAtItsBoundsAsAnUnsignedNumber) {
    Bytes expected_codes;
    for (const Member& member : kMembers) {
        Arguments base{};
        // Arguments beyond the ranges stay 0, and the call does not read them. The others start at
        // their minimum, so that only the argument under test can cause a refusal.
        for (std::size_t i = 0; i < member.ranges.size(); ++i) base[i] = static_cast<int32_t>(member.ranges[i].min);
        for (std::size_t i = 0; i < member.ranges.size(); ++i) {
            const Range range = member.ranges[i];
            std::vector<int64_t> refused = {range.max + 1, -1, INT32_MIN};
            // Only SetWatchdogTimer gets here, with 2. For a minimum of 0 the value would be -1,
            // which is in the list already.
            if (range.min > 0) refused.push_back(range.min - 1);
            for (const int64_t value : refused) {
                Arguments arguments = base;
                arguments[i] = static_cast<int32_t>(value);
                EXPECT_EQ(member.call(arguments), RC_BAD_ARGUMENT)
                    << member.name << " argument " << i << " = " << value;
            }
            for (const int64_t value : {range.min, range.max}) {
                Arguments arguments = base;
                arguments[i] = static_cast<int32_t>(value);
                EXPECT_EQ(member.call(arguments), RC_SUCCESS) << member.name << " argument " << i << " = " << value;
                // Each argument adds its control's code twice, once for each bound, so SetRTCTimer
                // adds 0x09 six times. Controls without arguments add nothing.
                expected_codes.push_back(member.code);
            }
        }
    }
    // A refused call that had been sent would show up among the accepted ones.
    EXPECT_EQ(board().RequestedCodes(), expected_codes);
}

TEST_F(McuControls, GsensorWriteChecksRegisterThenDataThenCount) {
    std::array<uint8_t, 64> data;
    // Runs through 0xF0 to 0xF7 again and again; the lower four of each eight are reserved on the
    // wire, so the 64-byte write also covers a payload that grows by escaping.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xF0 + i % 8);  // some need escaping
    struct Check {
        int32_t first_register;
        bool with_data;
        int32_t count;
        int32_t expected;
    };
    // Rows with two faults fix the order of the checks: register 58 without data is a bad
    // argument, while register 1 without data and with count 0 is a null pointer. Registers 1 to
    // 57 and counts 1 to 64 pass, each judged alone, since 57 with 64 bytes is accepted.
    const Check checks[] = {
        {0, true, 1, RC_BAD_ARGUMENT},  // register 0, the chip id, is read-only
        {58, false, 1, RC_BAD_ARGUMENT}, {-1, true, 1, RC_BAD_ARGUMENT}, {1, false, 1, RC_NULL_POINTER},
        {1, false, 0, RC_NULL_POINTER},  {1, true, 0, RC_BAD_ARGUMENT},  {1, true, 65, RC_BAD_ARGUMENT},
        {1, true, -1, RC_BAD_ARGUMENT},  {1, true, 1, RC_SUCCESS},       {57, true, 64, RC_SUCCESS},
    };
    for (const Check& check : checks) {
        EXPECT_EQ(SetGsensorData(check.first_register, check.with_data ? data.data() : nullptr, check.count),
                  check.expected)
            << check.first_register << " " << check.with_data << " " << check.count;
    }
    const auto requests = board().Requests();
    // Only the two accepted calls may have reached the board.
    ASSERT_EQ(requests.size(), 2u);
    // Register, count, then the data bytes.
    EXPECT_EQ(requests[0].payload, (Bytes{1, 1, data[0]}));
    EXPECT_EQ(requests[1].payload, Concat({{57, 64}, Bytes(data.begin(), data.end())}));
    EXPECT_EQ(3 + requests[1].payload.size(), 69u);  // target, kind, command, register, count, 64 bytes
}

TEST_F(McuControls, AcknowledgementByteIsTheResult) {
    struct Case {
        Bytes ack;
        int32_t expected;
    };
    // A one-byte acknowledgement is returned as an unsigned number, so 0xFF gives 255 and not -1,
    // and 0x00 coincides with RC_FAILED. An acknowledgement of another length is RC_FAILED, even
    // if its first byte is 0x01.
    const Case cases[] = {
        {{0x01}, RC_SUCCESS}, {{0x00}, RC_FAILED},       {{0x02}, 2},     {{0x05}, 5},
        {{0xFF}, 255},        {{0x01, 0x01}, RC_FAILED}, {{}, RC_FAILED},
    };
    const uint8_t data[] = {0x10};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.ack));
        board().Reply(ControlKey(0x1D), c.ack);
        // Code 0x23 is the G-sensor write, so the rule is checked for a control with integers and
        // for one with a buffer.
        board().Reply(ControlKey(0x23), c.ack);
        EXPECT_EQ(SetWatchdogTimer(60), c.expected);
        EXPECT_EQ(SetGsensorData(1, data, 1), c.expected);
    }
}

TEST_F(McuControls, AcknowledgementsForOtherCodesAndQueryRepliesAreNotTheAnswer) {
    // Every code without a control (10 and 34 among them) and the query reply of the
    // same code arrive first, each with a byte that would be returned if taken.
    board().ReplyRaw(ControlKey(0x1D), Concat({FramesForUnknownCodes(kMcu, kControl, kControlCodes, {0x09}),
                                               Wire({kMcu, 0x02, 0x1D}, {0x09}), Wire(ControlKey(0x1D), {0x07})}));
    // A result of 9 would mean that a stray frame was taken; 7 is carried only by the last one.
    EXPECT_EQ(SetWatchdogTimer(60), 7);
    board().ReplyRaw(ControlKey(0x1C), Concat({Wire({kMcu, 0x02, 0x1C}, {0x09}), Wire(ControlKey(0x1C), {0x06})}));
    EXPECT_EQ(SetWatchdogControl(1), 6);
}

}  // namespace
