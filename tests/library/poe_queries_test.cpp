// The PoE controller's queries against a scripted board on a real pty: the six
// requests byte for byte, decoding, output and port checks, wrong-length replies, and
// frames of other targets or codes that must not answer a PoE call.
#include "connected_fixture.h"
#include "protocol_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <climits>
#include <string>
#include <utility>

using namespace morvane::test;

namespace {

// Two tables drive most of these checks: one gives each query's call, request frame and reply
// length, the other gives sample replies with the values they must decode to, and Find joins them
// by member name. A test scripts the board's reply for a target, kind and code before it makes the
// call, because the board answers from that script. The call writes into a record prefilled with
// sentinels, so a comparison of the whole record shows stray writes as well as wrong values.
constexpr Key PoeKey(uint8_t code) { return {kPoe, kQuery, code}; }
// Lies outside everything a single reply byte decodes to here (-128 to 255), so an integer that
// still holds it was not written.
constexpr int32_t kUntouched = -7777;
// Unlike the integer sentinel this is a possible reply byte, so sample replies must avoid 0xEE or
// an unwritten position would pass as written.
constexpr uint8_t kUntouchedByte = 0xEE;

constexpr uint8_t kFirmware = 0x04, kTemperature = 0x05, kTotal = 0x06, kPowered = 0x08, kPortPower = 0x0C,
                  kLinks = 0x10;
// These codes are left out of the unknown-code decoys. A query missing from this list would have
// its own code sent as a decoy.
const std::initializer_list<uint8_t> kPoeCodes = {kFirmware, kTemperature, kTotal, kPowered, kPortPower, kLinks};

// Every export writes into this record; each decodes to the list of values it wrote
// (integers, or the bytes of its byte buffer) so that one table serves all six.
struct Record {
    std::array<int32_t, 2> ints;
    std::array<uint8_t, 9> bytes;  // one more than the longest output
    // Each call needs a fresh record, since values left by an earlier call would hide an output
    // that was not written.
    Record() {
        ints.fill(kUntouched);
        bytes.fill(kUntouchedByte);
    }
};

struct Member {
    const char* name;
    uint8_t code;
    // A plain function pointer, so the lambdas cannot capture. That is why a port is fixed inside
    // its lambda and ports 3 and 8 take separate rows.
    int32_t (*call)(Record&);
    // Counts payload bytes only, not the whole frame. It must be at least 1, because the
    // wrong-length test subtracts one from it.
    std::size_t reply_length;
    // The code is the fourth byte and an argument follows it: port 3 gives 0x0C 0x03, port 8 gives
    // 0x0C 0x08.
    Bytes wire;  // the request, byte for byte
};

// Names double as lookup keys and must be unique, since Find returns the first match.
const Member kMembers[] = {
    {"GetPSEFWVersion",
     kFirmware,
     [](Record& r) { return GetPSEFWVersion(&r.ints[0], &r.ints[1]); },
     2,
     {0xF1, 0x0B, 0x02, 0x04, 0x8A, 0xF2}},
    {"GetPSETemperature",
     kTemperature,
     [](Record& r) { return GetPSETemperature(&r.ints[0], &r.ints[1]); },
     2,
     {0xF1, 0x0B, 0x02, 0x05, 0xD0, 0xF2}},
    {"GetTotalConsumption",
     kTotal,
     [](Record& r) { return GetTotalConsumption(&r.ints[0]); },
     1,
     {0xF1, 0x0B, 0x02, 0x06, 0x3E, 0xF2}},
    {"GetPOEStatus",
     kPowered,
     [](Record& r) { return GetPOEStatus(r.bytes.data()); },
     1,
     {0xF1, 0x0B, 0x02, 0x08, 0xDC, 0xF2}},
    {"GetPortPowerConsumption(3)",
     kPortPower,
     [](Record& r) { return GetPortPowerConsumption(3, &r.ints[0]); },
     1,
     {0xF1, 0x0B, 0x02, 0x0C, 0x03, 0xCE, 0xF2}},
    {"GetPortPowerConsumption(8)",
     kPortPower,
     [](Record& r) { return GetPortPowerConsumption(8, &r.ints[0]); },
     1,
     {0xF1, 0x0B, 0x02, 0x0C, 0x08, 0x44, 0xF2}},
    {"GetAllPortLinkStatus",
     kLinks,
     [](Record& r) { return GetAllPortLinkStatus(r.bytes.data()); },
     8,
     {0xF1, 0x0B, 0x02, 0x10, 0x70, 0xF2}},
};

const Member& Find(const std::string& name) {
    for (const Member& member : kMembers) {
        if (name == member.name) return member;
    }
    // A mistyped name in another table fails the test here instead of silently skipping its row.
    throw std::invalid_argument(name);
}

struct Decoding {
    const char* member;
    Bytes reply;
    std::array<int32_t, 2> ints;
    Bytes bytes;  // the whole byte record after the call
};

// Nine matches the size of Record::bytes. It must be defined before kDecodings, whose rows copy it
// during initialization.
const Bytes kNoBytes(9, kUntouchedByte);
const std::array<int32_t, 2> kNoInts{kUntouched, kUntouched};

// The temperature rows pin down signed bytes: 0xF6 is 246 - 256 = -10, and 0x80 and 0x7F are the
// two extremes. The other integer queries are unsigned, so 0xFF gives 255.
const Decoding kDecodings[] = {
    {"GetPSEFWVersion", {0x01, 0xFF}, {1, 255}, kNoBytes},
    {"GetPSETemperature", {0x1E, 0xF6}, {30, -10}, kNoBytes},
    {"GetPSETemperature", {0x80, 0x7F}, {-128, 127}, kNoBytes},
    {"GetTotalConsumption", {0xC8}, {200, kUntouched}, kNoBytes},
    {"GetPortPowerConsumption(3)", {0x0F}, {15, kUntouched}, kNoBytes},
    {"GetPortPowerConsumption(8)", {0xFF}, {255, kUntouched}, kNoBytes},
    // Ports 1 and 8 powered; exactly one byte is written.
    {"GetPOEStatus", {0x81}, kNoInts, {0x81, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    {"GetAllPortLinkStatus",
     {0x14, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x74},
     kNoInts,
     {0x14, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x74, 0xEE}},
};

class PoeQueries : public ConnectedTest {};

// With a connection these null pointers and port -1 would give argument errors, so the results
// show that the connection is checked first.
TEST(PoeQueriesDisconnected, EveryMemberIsNotConnectedWhateverItsArguments) {
    Disconnect();
    EXPECT_EQ(GetPSEFWVersion(nullptr, nullptr), RC_NOT_CONNECTED);
    EXPECT_EQ(GetPSETemperature(nullptr, nullptr), RC_NOT_CONNECTED);
    EXPECT_EQ(GetTotalConsumption(nullptr), RC_NOT_CONNECTED);
    EXPECT_EQ(GetPOEStatus(nullptr), RC_NOT_CONNECTED);
    EXPECT_EQ(GetPortPowerConsumption(-1, nullptr), RC_NOT_CONNECTED);
    EXPECT_EQ(GetAllPortLinkStatus(nullptr), RC_NOT_CONNECTED);
}

TEST_F(PoeQueries, EveryMemberSendsItsRequestAndDecodesItsReply) {
    for (const Decoding& row : kDecodings) {
        const Member& member = Find(row.member);
        SCOPED_TRACE(row.member);
        board().Reply(PoeKey(member.code), row.reply);
        Record record;
        ASSERT_EQ(member.call(record), RC_SUCCESS);
        EXPECT_EQ(record.ints, row.ints);
        EXPECT_EQ(Bytes(record.bytes.begin(), record.bytes.end()), row.bytes);
        // The board keeps the requests of earlier rows too, so the newest one belongs to this
        // call.
        EXPECT_EQ(board().Requests().back().wire, member.wire);
    }
}

TEST_F(PoeQueries, LinkRecordHoldsDetectionAndClassPerPort) {
    board().Reply(PoeKey(kLinks), {0x14, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x74});
    uint8_t links[8] = {};
    ASSERT_EQ(GetAllPortLinkStatus(links), RC_SUCCESS);
    // Ports count from 1 and bytes from 0. For port 8, 0x74 has 4 in its low three bits and 7 in
    // bits 4 to 6.
    const auto detection = [&](int port) { return links[port - 1] & 0x07; };
    const auto classification = [&](int port) { return (links[port - 1] >> 4) & 0x07; };
    EXPECT_EQ(detection(1), 4);  // good
    EXPECT_EQ(classification(1), 1);
    EXPECT_EQ(detection(2), 6);  // open circuit
    EXPECT_EQ(classification(2), 0);
    // Neither field can be negative, so a zero sum means both are zero.
    for (int port = 3; port <= 7; ++port) EXPECT_EQ(detection(port) + classification(port), 0) << port;
    EXPECT_EQ(detection(8), 4);
    EXPECT_EQ(classification(8), 7);  // over-current
}

TEST_F(PoeQueries, WrongLengthReplyFailsAtOnceAndLeavesTheOutputs) {
    for (const Member& member : kMembers) {
        // One byte short and one byte long: a one-byte query gets 0 and 2 bytes, the link query 7
        // and 9.
        for (const std::size_t length : {member.reply_length - 1, member.reply_length + 1}) {
            SCOPED_TRACE(testing::Message() << member.name << " reply of " << length << " bytes");
            board().Reply(PoeKey(member.code), Bytes(length, 0x01));
            Record record;
            // RC_FAILED, not RC_TIMEOUT, shows that the reply was matched to the call and
            // rejected, rather than ignored until the wait ran out.
            EXPECT_EQ(member.call(record), RC_FAILED);
            EXPECT_EQ(record.ints, kNoInts);
            EXPECT_EQ(Bytes(record.bytes.begin(), record.bytes.end()), kNoBytes);
        }
    }
}

TEST_F(PoeQueries, PortAndOutputsAreCheckedWithoutSending) {
    int32_t watts = kUntouched;
    // The neighbours of the valid range 1 to 8, then the extremes of the type.
    for (const int32_t port : {0, 9, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(GetPortPowerConsumption(port, &watts), RC_BAD_ARGUMENT) << port;
        EXPECT_EQ(GetPortPowerConsumption(port, nullptr), RC_BAD_ARGUMENT) << port;  // port first
    }
    int32_t value = 0;
    EXPECT_EQ(GetPortPowerConsumption(1, nullptr), RC_NULL_POINTER);
    EXPECT_EQ(GetPSEFWVersion(nullptr, &value), RC_NULL_POINTER);
    EXPECT_EQ(GetPSEFWVersion(&value, nullptr), RC_NULL_POINTER);
    EXPECT_EQ(GetPSETemperature(nullptr, &value), RC_NULL_POINTER);
    EXPECT_EQ(GetPSETemperature(&value, nullptr), RC_NULL_POINTER);
    EXPECT_EQ(GetTotalConsumption(nullptr), RC_NULL_POINTER);
    EXPECT_EQ(GetPOEStatus(nullptr), RC_NULL_POINTER);
    EXPECT_EQ(GetAllPortLinkStatus(nullptr), RC_NULL_POINTER);
    EXPECT_EQ(watts, kUntouched);

    board().Reply(PoeKey(kPortPower), {0x0C});
    ASSERT_EQ(GetPortPowerConsumption(1, &watts), RC_SUCCESS);
    EXPECT_EQ(watts, 12);
    // The count covers the whole test, so a single request proves that none of the rejected calls
    // above reached the line.
    ASSERT_EQ(board().Requests().size(), 1u);
    EXPECT_EQ(board().Requests()[0].payload, Bytes{0x01});
}

TEST_F(PoeQueries, McuRepliesOfTheSameCodeAndUnknownCodesDoNotAnswer) {
    // Before each genuine reply: a reply from the MCU (target 0) with the same code and a
    // payload the PoE call would accept, and PoE replies for every code it has no query
    // for (7 and 9 among them). Each would be decoded differently if it were taken.
    const std::pair<const char*, Bytes> cases[] = {
        {"GetPSEFWVersion", {0x01, 0xFF}},
        {"GetPSETemperature", {0x1E, 0xF6}},
        {"GetTotalConsumption", {0xC8}},
        {"GetPOEStatus", {0x81}},
        {"GetPortPowerConsumption(3)", {0x0F}},
        {"GetAllPortLinkStatus", {0x14, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x74}},
    };
    for (const auto& [name, reply] : cases) {
        const Member& member = Find(name);
        SCOPED_TRACE(name);
        // The decoy has the genuine length, so a length check cannot weed it out, and 0x33 occurs
        // in none of the genuine replies.
        const Bytes decoy(reply.size(), 0x33);
        // The genuine frame must come last, or the call could return before it had met the decoys.
        board().ReplyRaw(PoeKey(member.code), Concat({Wire({kMcu, kQuery, member.code}, decoy),
                                                      FramesForUnknownCodes(kPoe, kQuery, kPoeCodes, decoy),
                                                      Wire(PoeKey(member.code), reply)}));
        Record answered, expected;
        ASSERT_EQ(member.call(answered), RC_SUCCESS);
        // The second call gets the genuine frame alone and supplies the values the first must
        // match.
        board().Reply(PoeKey(member.code), reply);
        ASSERT_EQ(member.call(expected), RC_SUCCESS);
        EXPECT_EQ(answered.ints, expected.ints);
        EXPECT_EQ(answered.bytes, expected.bytes);
    }
}

TEST_F(PoeQueries, McuReplyAloneNeverEndsThePoeWait) {
    // Code and length fit the call and only the target differs, so the timeout can be put down to
    // the target.
    board().ReplyRaw(PoeKey(kPowered), Wire({kMcu, kQuery, kPowered}, {0x81}));
    uint8_t powered = kUntouchedByte;
    EXPECT_EQ(GetPOEStatus(&powered), RC_TIMEOUT);
    EXPECT_EQ(powered, kUntouchedByte);
}

}  // namespace
