// The MCU's status queries against a scripted board on a real pty: request bytes,
// decoding of every member, output and argument checks, wrong-length replies, and
// replies the library must not take as an answer.
#include "connected_fixture.h"
#include "protocol_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>

using namespace morvane::test;

namespace {

// A value that no row of kDecodings expects, so an output left alone cannot be mistaken for a
// decoded one.
constexpr int32_t kUntouched = -7777;

using Outputs = std::array<int32_t*, 4>;
using Call = int32_t (*)(const Outputs&);

// One query with integer outputs: how to call it and its accepted reply length.
struct Member {
    const char* name;
    uint8_t code;
    Call call;
    // How many of the four pointers the call uses. The checks on sentinels and null pointers go by
    // this number.
    std::size_t outputs;
    // The one payload length the query accepts; one byte less or more must give RC_FAILED.
    std::size_t reply_length;
    Bytes request;  // expected request payload
};

// GetSIMCardStatus has two rows because its module number is an input: the lambda fixes it, and it
// comes back as the request payload. The other rows send an empty payload. GetGsensorData fills a
// byte buffer and is tested separately.
const Member kMembers[] = {
    {"GetMCUVersion", 0x01, [](const Outputs& o) { return GetMCUVersion(o[0]); }, 1, 1, {}},
    {"GetHWVersion", 0x02, [](const Outputs& o) { return GetHWVersion(o[0]); }, 1, 1, {}},
    {"GetDTPVersion", 0x03, [](const Outputs& o) { return GetDTPVersion(o[0]); }, 1, 1, {}},
    {"GetBLVersion", 0x04, [](const Outputs& o) { return GetBLVersion(o[0]); }, 1, 1, {}},
    {"GetIgnitionStatus", 0x0A, [](const Outputs& o) { return GetIgnitionStatus(o[0]); }, 1, 1, {}},
    {"GetSupplyVoltage", 0x0B, [](const Outputs& o) { return GetSupplyVoltage(o[0]); }, 1, 2, {}},
    {"GetPowerType", 0x10, [](const Outputs& o) { return GetPowerType(o[0]); }, 1, 1, {}},
    {"GetDelayTimeOption", 0x11, [](const Outputs& o) { return GetDelayTimeOption(o[0], o[1], o[2], o[3]); }, 4, 1, {}},
    {"GetStartupShutdownOption", 0x12, [](const Outputs& o) { return GetStartupShutdownOption(o[0]); }, 1, 1, {}},
    {"GetAlarmTimer", 0x13, [](const Outputs& o) { return GetAlarmTimer(o[0], o[1], o[2]); }, 3, 3, {}},
    {"GetWWANStatus", 0x15, [](const Outputs& o) { return GetWWANStatus(o[0], o[1], o[2]); }, 3, 1, {}},
    {"GetWiFiStatus", 0x16, [](const Outputs& o) { return GetWiFiStatus(o[0], o[1], o[2], o[3]); }, 4, 1, {}},
    {"GetBTStatus", 0x17, [](const Outputs& o) { return GetBTStatus(o[0]); }, 1, 1, {}},
    {"GetGPSStatus", 0x18, [](const Outputs& o) { return GetGPSStatus(o[0]); }, 1, 1, {}},
    {"GetUSBStatus", 0x19, [](const Outputs& o) { return GetUSBStatus(o[0], o[1], o[2]); }, 3, 1, {}},
    {"GetRTCStatus", 0x1B, [](const Outputs& o) { return GetRTCStatus(o[0]); }, 1, 1, {}},
    {"GetWatchdogConfig", 0x1C, [](const Outputs& o) { return GetWatchdogConfig(o[0], o[1]); }, 2, 2, {}},
    {"GetMDOStatus", 0x21, [](const Outputs& o) { return GetMDOStatus(o[0], o[1], o[2], o[3]); }, 4, 1, {}},
    {"GetMDIStatus", 0x22, [](const Outputs& o) { return GetMDIStatus(o[0], o[1], o[2], o[3]); }, 4, 1, {}},
    {"GetInputFrequency", 0x24, [](const Outputs& o) { return GetInputFrequency(o[0]); }, 1, 2, {}},
    {"GetSIMCardStatus(0)", 0x2D, [](const Outputs& o) { return GetSIMCardStatus(0, o[0]); }, 1, 1, {0x00}},
    {"GetSIMCardStatus(1)", 0x2D, [](const Outputs& o) { return GetSIMCardStatus(1, o[0]); }, 1, 1, {0x01}},
    {"GetProgramLEDStatus",
     0x33,
     [](const Outputs& o) { return GetProgramLEDStatus(o[0], o[1], o[2], o[3]); },
     4,
     1,
     {}},
    {"GetWakeOnLanStatus", 0x36, [](const Outputs& o) { return GetWakeOnLanStatus(o[0]); }, 1, 1, {}},
    {"GetExternal12VStatus", 0x37, [](const Outputs& o) { return GetExternal12VStatus(o[0]); }, 1, 1, {}},
    {"GetPCIE_SATA_Mode", 0x40, [](const Outputs& o) { return GetPCIE_SATA_Mode(o[0]); }, 1, 1, {}},
};

// The name must match in full, including the "(0)" or "(1)" of the SIM card rows.
const Member& Find(const std::string& name) {
    for (const Member& member : kMembers) {
        if (name == member.name) return member;
    }
    // A misspelt name in kDecodings thus fails the test with that name instead of being skipped.
    throw std::invalid_argument(name);
}

Key KeyOf(const Member& member) { return {kMcu, kQuery, member.code}; }

// Calls `member` with fresh outputs preset to kUntouched; returns result and outputs.
struct Outcome {
    int32_t result;
    std::vector<int32_t> values;
};
// All four pointers are handed over whatever the query needs, and the result is cut to the outputs
// it has. A query that failed before writing shows kUntouched in each of them.
Outcome CallWithSentinels(const Member& member) {
    std::array<int32_t, 4> values;
    values.fill(kUntouched);
    const int32_t result = member.call({&values[0], &values[1], &values[2], &values[3]});
    return {result, std::vector<int32_t>(values.begin(), values.begin() + member.outputs)};
}

// One reply payload and the outputs it must give, in parameter order. A query may have several
// rows, and each must expect as many values as its member has outputs.
struct Decoding {
    const char* member;
    Bytes reply;
    std::vector<int32_t> expected;
};

// The supply voltage is a little-endian 16-bit number times 100: 78 00 is 120, giving 12000. The
// input frequency is read the same way without the factor: 32 01 is 306. GetDelayTimeOption
// returns bits 0 to 2, bits 3 to 5, bit 6 and bit 7 in that order, so 0x97 gives 7, 2, 0, 1;
// SetDelayTimeOption builds the same byte from (7, 0, 2, 1), with its middle arguments the other
// way round. GetBTStatus keeps bit 0 only, whereas GetGPSStatus returns the whole byte, so 0x03
// gives 1 and 3.
const Decoding kDecodings[] = {
    {"GetMCUVersion", {0xFF}, {255}},  // widened with zeros, never negative
    {"GetHWVersion", {0x01}, {1}},
    {"GetDTPVersion", {0x80}, {128}},
    {"GetBLVersion", {0x05}, {5}},
    {"GetIgnitionStatus", {0x01}, {1}},
    {"GetSupplyVoltage", {0x78, 0x00}, {12000}},
    {"GetSupplyVoltage", {0xFF, 0xFF}, {6553500}},
    {"GetSupplyVoltage", {0x00, 0x01}, {25600}},  // little-endian
    {"GetPowerType", {0xA3}, {0xA3}},
    {"GetDelayTimeOption", {0xC9}, {1, 1, 1, 1}},
    {"GetDelayTimeOption", {0x3A}, {2, 7, 0, 0}},
    {"GetDelayTimeOption", {0x97}, {7, 2, 0, 1}},
    {"GetStartupShutdownOption", {0x03}, {3}},
    {"GetAlarmTimer", {0x17, 0x3B, 0x3A}, {23, 59, 58}},
    {"GetWWANStatus", {0x0B}, {1, 1, 1}},
    {"GetWWANStatus", {0x02}, {1, 0, 0}},
    {"GetWWANStatus", {0x01}, {0, 1, 0}},
    {"GetWWANStatus", {0xF4}, {0, 0, 0}},
    {"GetWiFiStatus", {0x04}, {0, 0, 0, 0}},
    {"GetWiFiStatus", {0x18}, {0, 0, 1, 1}},
    {"GetWiFiStatus", {0x03}, {1, 1, 0, 0}},
    {"GetBTStatus", {0x03}, {1}},
    {"GetGPSStatus", {0x03}, {3}},
    {"GetUSBStatus", {0x01}, {0, 0, 0}},
    {"GetUSBStatus", {0x0E}, {1, 1, 1}},
    {"GetUSBStatus", {0x04}, {0, 1, 0}},
    {"GetRTCStatus", {0x01}, {1}},
    {"GetWatchdogConfig", {0x7F, 0x3C}, {0, 60}},
    {"GetWatchdogConfig", {0x80, 0xFF}, {1, 255}},
    {"GetMDOStatus", {0x09}, {1, 0, 0, 1}},
    {"GetMDOStatus", {0xF6}, {0, 1, 1, 0}},
    {"GetMDIStatus", {0x06}, {0, 1, 1, 0}},
    {"GetInputFrequency", {0x32, 0x01}, {306}},
    {"GetInputFrequency", {0xFF, 0xFF}, {65535}},
    {"GetSIMCardStatus(0)", {0x02}, {0}},
    {"GetSIMCardStatus(1)", {0x03}, {1}},
    {"GetProgramLEDStatus", {0x0A}, {0, 1, 0, 1}},
    {"GetWakeOnLanStatus", {0x01}, {1}},
    {"GetExternal12VStatus", {0x00}, {0}},
    {"GetPCIE_SATA_Mode", {0x01}, {1}},
};

// Adds nothing to the fixture; it only gives these tests a suite name of their own. No replies are
// scripted in advance, so each test sets up those it needs.
class McuQueries : public ConnectedTest {};

TEST(McuQueriesDisconnected, EveryMemberIsNotConnectedWhateverItsArguments) {
    Disconnect();
    for (const Member& member : kMembers) {
        // The empty braces make all four output pointers null, so the result also shows that the
        // connection is checked before the pointers.
        EXPECT_EQ(member.call({}), RC_NOT_CONNECTED) << member.name;
    }
    // The module number and the pointer are both wrong here, and still the missing connection is
    // what gets reported.
    EXPECT_EQ(GetSIMCardStatus(-1, nullptr), RC_NOT_CONNECTED);
    EXPECT_EQ(GetGsensorData(99, nullptr, 0), RC_NOT_CONNECTED);
}

TEST_F(McuQueries, WorkedExamplesOnTheWire) {
    board().Reply({kMcu, kQuery, 0x01}, {0x2A});
    board().Reply({kMcu, kQuery, 0x0B}, {0x78, 0x00});
    int32_t value = 0;
    ASSERT_EQ(GetMCUVersion(&value), RC_SUCCESS);
    ASSERT_EQ(GetSupplyVoltage(&value), RC_SUCCESS);
    const auto requests = board().Requests();
    ASSERT_EQ(requests.size(), 2u);
    // With no payload the CRC follows the command directly: 0xAC for command 0x01, 0x7C for 0x0B.
    EXPECT_EQ(requests[0].wire, (Bytes{0xF1, 0x00, 0x02, 0x01, 0xAC, 0xF2}));
    EXPECT_EQ(requests[1].wire, (Bytes{0xF1, 0x00, 0x02, 0x0B, 0x7C, 0xF2}));
}

TEST_F(McuQueries, EveryMemberSendsItsRequestAndDecodesItsReply) {
    for (const Decoding& row : kDecodings) {
        const Member& member = Find(row.member);
        SCOPED_TRACE(testing::Message() << row.member << " reply " << testing::PrintToString(row.reply));
        // The reply has to be scripted before the call, which sends the request and waits for the
        // answer. Rows for the same query replace the reply of the row before.
        board().Reply(KeyOf(member), row.reply);
        const Outcome outcome = CallWithSentinels(member);
        // Stops at the first failed call, so that the request read below is the one this row sent.
        ASSERT_EQ(outcome.result, RC_SUCCESS);
        EXPECT_EQ(outcome.values, row.expected);
        const auto request = board().Requests().back();
        EXPECT_EQ((Key{request.target, request.kind, request.command}), KeyOf(member));
        // Empty for all but the SIM card queries, which send the module number.
        EXPECT_EQ(request.payload, member.request);
    }
}

TEST_F(McuQueries, WrongLengthReplyFailsAtOnceAndLeavesTheOutputs) {
    for (const Member& member : kMembers) {
        // For a one-byte query these are an empty reply and one of two bytes; for the supply
        // voltage they are one and three bytes.
        for (const std::size_t length : {member.reply_length - 1, member.reply_length + 1}) {
            SCOPED_TRACE(testing::Message() << member.name << " reply of " << length << " bytes");
            board().Reply(KeyOf(member), Bytes(length, 0x01));
            // RC_FAILED rather than RC_TIMEOUT shows the reply ended the wait.
            const Outcome outcome = CallWithSentinels(member);
            EXPECT_EQ(outcome.result, RC_FAILED);
            // No output may be written before the length has been accepted, not even the first of
            // several.
            EXPECT_EQ(outcome.values, std::vector<int32_t>(member.outputs, kUntouched));
        }
    }
}

TEST_F(McuQueries, NullOutputIsRefusedWithoutSending) {
    for (const Member& member : kMembers) {
        // One pointer at a time is null while the others are valid, so each output has to be
        // checked on its own.
        for (std::size_t missing = 0; missing < member.outputs; ++missing) {
            std::array<int32_t, 4> values{};
            Outputs outputs{&values[0], &values[1], &values[2], &values[3]};
            outputs[missing] = nullptr;
            EXPECT_EQ(member.call(outputs), RC_NULL_POINTER) << member.name << " output " << missing;
        }
    }
    // A valid query closes the test. Requests sent by the refused calls would stand before it in
    // the board's list, which must hold code 0x01 alone.
    board().Reply({kMcu, kQuery, 0x01}, {0x01});
    int32_t version = 0;
    ASSERT_EQ(GetMCUVersion(&version), RC_SUCCESS);
    EXPECT_EQ(board().RequestedCodes(), Bytes{0x01});
}

TEST_F(McuQueries, SimCardModuleIsCheckedBeforeTheOutput) {
    board().Reply({kMcu, kQuery, 0x2D}, {0x01});
    int32_t selection = kUntouched;
    for (const int32_t module : {2, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(GetSIMCardStatus(module, &selection), RC_BAD_ARGUMENT) << module;
        // Both arguments are wrong here; RC_BAD_ARGUMENT shows that the module is looked at first.
        EXPECT_EQ(GetSIMCardStatus(module, nullptr), RC_BAD_ARGUMENT) << module;
    }
    EXPECT_EQ(GetSIMCardStatus(1, nullptr), RC_NULL_POINTER);
    // None of the refused calls may have written to the output, although the board had a valid
    // reply ready.
    EXPECT_EQ(selection, kUntouched);
    ASSERT_EQ(GetSIMCardStatus(1, &selection), RC_SUCCESS);
    EXPECT_EQ(selection, 1);
    ASSERT_EQ(board().Requests().size(), 1u);
    EXPECT_EQ(board().Requests()[0].payload, Bytes{0x01});
}

// ---- G-sensor read --------------------------------------------------------------------

struct GsensorCheck {
    int32_t first_register;
    bool with_buffer;
    int32_t count;
    int32_t expected;
};

TEST_F(McuQueries, GsensorReadChecksRegisterThenBufferThenCount) {
    // Registers 0 to 57 and counts 1 to 127 pass, wider than the write, which starts at register 1
    // and stops at 64 bytes. Register and count are judged separately: 0 with 127 is accepted
    // although 57 is the last valid first register.
    const GsensorCheck checks[] = {
        {58, false, 0, RC_BAD_ARGUMENT},  // register before buffer and count
        {58, true, 1, RC_BAD_ARGUMENT},  {-1, true, 1, RC_BAD_ARGUMENT}, {INT32_MIN, true, 1, RC_BAD_ARGUMENT},
        {0, false, 1, RC_NULL_POINTER},  // buffer before count
        {0, false, 0, RC_NULL_POINTER},  {0, true, 0, RC_BAD_ARGUMENT},  {0, true, 128, RC_BAD_ARGUMENT},
        {0, true, -1, RC_BAD_ARGUMENT},  {57, true, 1, RC_SUCCESS},      {0, true, 127, RC_SUCCESS},
    };
    // 130 bytes are more than the largest accepted read needs, 127 and one leading byte, so a
    // short reply cannot be the cause of a failure.
    board().Reply(kGsensorRead, Bytes(130, 0x42));
    for (const GsensorCheck& check : checks) {
        // Exactly as large as the highest count that is accepted.
        uint8_t buffer[127] = {};
        EXPECT_EQ(GetGsensorData(check.first_register, check.with_buffer ? buffer : nullptr, check.count),
                  check.expected)
            << check.first_register << " " << check.with_buffer << " " << check.count;
    }
    const auto requests = board().Requests();
    ASSERT_EQ(requests.size(), 2u);  // only the two accepted calls were sent
    EXPECT_EQ(requests[0].payload, (Bytes{57, 1}));
    EXPECT_EQ(requests[1].payload, (Bytes{0, 127}));
}

TEST_F(McuQueries, GsensorReadCopiesWhatBothSidesHaveAndNothingMore) {
    struct Case {
        std::size_t reply_length;
        int32_t count;
        int32_t expected;
        std::size_t copied;
    };
    // The number copied is the smaller of count and reply length minus one, as the first reply
    // byte is no register value. A reply of 4 bytes to a count of 6 gives 3 and still succeeds;
    // with 1 byte or none there is no register to copy and the call fails.
    const Case cases[] = {
        {7, 6, RC_SUCCESS, 6},                                // leading byte dropped, six registers
        {4, 6, RC_SUCCESS, 3},                                // the device sent fewer: the rest stays as it was
        {2, 6, RC_SUCCESS, 1},  {200, 127, RC_SUCCESS, 127},  // at most 127 registers, even from a longer reply
        {60, 5, RC_SUCCESS, 5},                               // never more than asked for
        {1, 6, RC_FAILED, 0},   {0, 6, RC_FAILED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "reply " << c.reply_length << " bytes, count " << c.count);
        Bytes reply(c.reply_length);
        // Neighbouring bytes differ, so data shifted by one place would be noticed. In the
        // 200-byte reply the values wrap past 0xFF, which does no harm to that.
        for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<uint8_t>(0x80 + i);
        board().Reply(kGsensorRead, reply);
        // Three bytes longer than the largest read, so that writing too far shows up as a changed
        // 0xEE inside the array.
        std::array<uint8_t, 130> buffer;
        buffer.fill(0xEE);
        EXPECT_EQ(GetGsensorData(50, buffer.data(), c.count), c.expected);
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            // Buffer byte i comes from reply byte i + 1, because the leading byte is dropped.
            const uint8_t want = i < c.copied ? reply[i + 1] : 0xEE;
            ASSERT_EQ(buffer[i], want) << "buffer byte " << i;
        }
    }
    // The first case asked for six registers from register 50, which is 0x32.
    EXPECT_EQ(board().Requests()[0].wire, Wire(kGsensorRead, {0x32, 0x06}));
}

// ---- Replies that are not the answer ---------------------------------------------------

TEST_F(McuQueries, RepliesForUnknownCodesAreIgnored) {
    // The codes of kMembers plus 0x23, the G-sensor read. A code missing here would be sent as an
    // unknown one, so the list has to grow with the queries.
    const std::initializer_list<uint8_t> known = {0x01, 0x02, 0x03, 0x04, 0x0A, 0x0B, 0x10, 0x11, 0x12,
                                                  0x13, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1B, 0x1C, 0x21,
                                                  0x22, 0x23, 0x24, 0x2D, 0x33, 0x36, 0x37, 0x40};
    // Every unknown code (5 and 20 among them) arrives first, each with a payload that
    // any one-byte query would accept; only the last frame answers.
    board().ReplyRaw({kMcu, kQuery, 0x01},
                     Concat({FramesForUnknownCodes(kMcu, kQuery, known, {0x66}), Wire({kMcu, kQuery, 0x01}, {0x07})}));
    int32_t version = 0;
    ASSERT_EQ(GetMCUVersion(&version), RC_SUCCESS);
    // Taking one of the stray frames would give 0x66, that is 102.
    EXPECT_EQ(version, 7);
}

// A reply counts only if target, kind and command all match the request; here one of the first two
// is wrong while the command is right.
TEST_F(McuQueries, OtherKindsAndTargetsOfTheSameCodeDoNotAnswer) {
    // An acknowledgement of control 0x1C and a PoE reply of code 0x04 precede the
    // genuine replies; each would decode differently if it were taken.
    board().ReplyRaw({kMcu, kQuery, 0x1C},
                     Concat({Wire({kMcu, 0x03, 0x1C}, {0x01}), Wire({kMcu, kQuery, 0x1C}, {0x80, 0x3C})}));
    board().ReplyRaw({kMcu, kQuery, 0x04},
                     Concat({Wire({0x0B, kQuery, 0x04}, {0x09}), Wire({kMcu, kQuery, 0x04}, {0x05})}));
    int32_t enabled = 0, timeout = 0, version = 0;
    // The acknowledgement has one byte and this query needs two, so taking it would give RC_FAILED
    // instead of the values from 80 3C.
    ASSERT_EQ(GetWatchdogConfig(&enabled, &timeout), RC_SUCCESS);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(timeout, 60);
    ASSERT_EQ(GetBLVersion(&version), RC_SUCCESS);
    // The frame from target 0x0B has an acceptable length, so taking it would go through as
    // version 9.
    EXPECT_EQ(version, 5);
}

}  // namespace
