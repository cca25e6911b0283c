/*
 * Checks the wire format in layers: the checksum first, then encoding and decoding of whole
 * frames, then the collector that cuts frames out of a byte stream, and last the inner frames
 * carried by the battery tunnel and the read-only rule applied to them. Encoder output goes back
 * through the decoder with its start and end bytes stripped, because the decoder takes only the
 * still-escaped bytes between them. Fixed byte strings stand beside the round trips, so a mistake
 * made alike in both directions still shows.
 */
#include "frame_codec.h"
#include "command_catalog.h"
#include "frame_collector.h"
#include "inner_frame.h"
#include "read_only_requests.h"

#include <gtest/gtest.h>

#include <vector>

using namespace morvane::wire;
using Bytes = std::vector<uint8_t>;

namespace {

// Reference for the library's Crc8: starts at zero, takes the highest bit first and XORs in 0x5A
// whenever a one is shifted out. There is no final XOR, so empty input gives 0.
uint8_t BitwiseCrc8(const Bytes& bytes) {
    uint8_t r = 0;
    for (uint8_t b : bytes) {
        r ^= b;
        for (int i = 0; i < 8; ++i)
            r = (r & 0x80) ? static_cast<uint8_t>((r << 1) ^ 0x5A) : static_cast<uint8_t>(r << 1);
    }
    return r;
}

struct Decoding {
    Decoded result;
    DecodedFrame frame;
    Bytes payload;
};

// Copies the payload out while body, the buffer handed to DecodeFrame, still exists; tests
// therefore compare d.payload and not d.frame.payload. After any result but kFrame the copy stays
// empty.
Decoding Decode(const Bytes& collected) {
    Decoding d{};
    std::vector<uint8_t> body(kMaxCollected);
    d.result = DecodeFrame(collected, body, d.frame);
    if (d.result == Decoded::kFrame) d.payload.assign(d.frame.payload.begin(), d.frame.payload.end());
    return d;
}

// The escaped bytes between the start and end byte of an encoded frame.
Bytes Inner(const Bytes& wire) { return {wire.begin() + 1, wire.end() - 1}; }

}  // namespace

// For 00 02 01 the CRC goes 00, then B4 after the 02; B4 ^ 01 = B5, and eight shifts turn that
// into AC.
TEST(Crc8, CheckValues) {
    EXPECT_EQ(Crc8(Bytes{'a', 'b', 'c'}), 0xDE);
    EXPECT_EQ(Crc8(Bytes{0x00, 0x02, 0x01}), 0xAC);
    EXPECT_EQ(Crc8(Bytes{}), 0x00);
}

// Compares after every added byte, so each length from 1 to 600 is covered. The step 37 is odd, so
// the first 256 bytes take every value once.
TEST(Crc8, NibbleTableEqualsBitwiseDefinition) {
    Bytes data;
    for (int i = 0; i < 600; ++i) {
        data.push_back(static_cast<uint8_t>(i * 37 + 11));
        ASSERT_EQ(Crc8(data), BitwiseCrc8(data)) << "length " << data.size();
    }
}

// The CRC is taken over the unescaped bytes and escaping comes afterwards: payload F1 gives CRC A0
// and travels as F0 01. A reserved byte becomes F0 followed by its distance from F0. In the last
// case the F1 and F2 of the nested frame are escaped too, so the collector cannot mistake them for
// the outer frame's limits.
TEST(EncodeFrame, WorkedFrames) {
    struct Case {
        uint8_t target, kind, command;
        Bytes payload, wire;
    };
    const Case cases[] = {
        {0x00, 0x02, 0x01, {}, {0xF1, 0x00, 0x02, 0x01, 0xAC, 0xF2}},                  // GetMCUVersion
        {0x00, 0x03, 0x1D, {0xF1}, {0xF1, 0x00, 0x03, 0x1D, 0xF0, 0x01, 0xA0, 0xF2}},  // payload escaped
        {0x00, 0x03, 0x1D, {0x3C}, {0xF1, 0x00, 0x03, 0x1D, 0x3C, 0xA4, 0xF2}},
        {0x00, 0x03, 0x1D, {0xF0}, {0xF1, 0x00, 0x03, 0x1D, 0xF0, 0x00, 0xFA, 0xF2}},
        {0x80,
         0x06,
         0x01,
         {0x08, 0x00, 0xF1, 0x00, 0x02, 0x01, 0xAC, 0xF2},
         {0xF1, 0x80, 0x06, 0x01, 0x08, 0x00, 0xF0, 0x01, 0x00, 0x02, 0x01, 0xAC, 0xF0, 0x02, 0xFC, 0xF2}},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeFrame(c.target, c.kind, c.command, c.payload), c.wire);
}

TEST(EncodeFrame, EscapesF3AndACrcInTheReservedRange) {
    // Search a payload whose CRC falls in F0..F3 and check the CRC travels escaped.
    for (int b = 0; b < 256; ++b) {
        // With this header the search stops at 0x4A, whose CRC is F2; the wire then ends in F0 02
        // F2.
        const Bytes payload{static_cast<uint8_t>(b)};
        const uint8_t crc = Crc8(Bytes{0x00, 0x02, 0x05, static_cast<uint8_t>(b)});
        if (!NeedsEscape(crc)) continue;
        const Bytes wire = EncodeFrame(0x00, 0x02, 0x05, payload);
        // Counted from the end: the end byte is last, the CRC's offset is before it and the escape
        // byte before that.
        ASSERT_EQ(wire[wire.size() - 3], FRAME_ESCAPE);
        ASSERT_EQ(wire[wire.size() - 2], crc - 0xF0);
        const Decoding d = Decode(Inner(wire));
        ASSERT_EQ(d.result, Decoded::kFrame);
        EXPECT_EQ(d.payload, payload);
        return;
    }
    FAIL() << "no payload byte gives a CRC in F0..F3";
}

// The command is F3 as well, so escaping is exercised in the header and not just in the payload.
TEST(DecodeFrame, RoundTripsEveryByteValue) {
    Bytes payload;
    for (int b = 0; b < 256; ++b) payload.push_back(static_cast<uint8_t>(b));
    const Decoding d = Decode(Inner(EncodeFrame(0x0B, 0x02, 0xF3, payload)));
    ASSERT_EQ(d.result, Decoded::kFrame);
    EXPECT_EQ(d.frame.target, 0x0B);
    EXPECT_EQ(d.frame.kind, 0x02);
    EXPECT_EQ(d.frame.command, 0xF3);
    EXPECT_EQ(d.payload, payload);
}

// The body is built by hand because the raw F3 has to reach the decoder unescaped. Its CRC is
// 0x32, outside the reserved range, so F3 is the one unusual byte here.
TEST(DecodeFrame, UnescapedF3IsAccepted) {
    const Bytes body{0x00, 0x02, 0x18, 0xF3};
    Bytes collected = body;
    collected.push_back(Crc8(body));
    ASSERT_FALSE(NeedsEscape(collected.back()));
    const Decoding d = Decode(collected);
    ASSERT_EQ(d.result, Decoded::kFrame);
    EXPECT_EQ(d.payload, Bytes{0xF3});
}

TEST(DecodeFrame, ShortBodies) {
    // Empty and one-byte bodies are malformed; a two-byte body is tested for its CRC first.
    EXPECT_EQ(Decode({}).result, Decoded::kMalformed);
    EXPECT_EQ(Decode({0x00}).result, Decoded::kMalformed);
    // The CRC of 05 is 68, so 06 fails the check. With the right CRC, as in the next line, the
    // body is still malformed because it holds a target and no kind.
    EXPECT_EQ(Decode({0x05, 0x06}).result, Decoded::kBadCrc);
    EXPECT_EQ(Decode({0x05, Crc8(Bytes{0x05})}).result, Decoded::kMalformed);
    // Three bytes: target, kind and CRC. The CRC doubles as the command; no payload.
    const uint8_t crc = Crc8(Bytes{0x00, 0x02});
    // The CRC of 00 02 is B4, so the command reads as B4.
    const Decoding d = Decode({0x00, 0x02, crc});
    ASSERT_EQ(d.result, Decoded::kFrame);
    EXPECT_EQ(d.frame.command, crc);
    EXPECT_TRUE(d.payload.empty());
}

TEST(DecodeFrame, BadEscapesAreMalformed) {
    const Bytes good = Inner(EncodeFrame(0x00, 0x02, 0x01, Bytes{0x10}));
    for (int follower : {0x04, 0x7F, 0xEF, 0xF0, 0xF3, 0xFF}) {
        Bytes bad = good;
        // Index 3 is just past target, kind and command, so the bad pair lands in front of the
        // payload. Valid followers end at 03, which makes 04 the nearest bad one.
        bad.insert(bad.begin() + 3, {FRAME_ESCAPE, static_cast<uint8_t>(follower)});
        EXPECT_EQ(Decode(bad).result, Decoded::kMalformed) << "escape followed by " << follower;
    }
    Bytes trailing = good;
    trailing.push_back(FRAME_ESCAPE);
    EXPECT_EQ(Decode(trailing).result, Decoded::kMalformed);
}

TEST(DecodeFrame, WrongCrcIsReported) {
    Bytes collected = Inner(EncodeFrame(0x00, 0x02, 0x0B, Bytes{0x78, 0x00}));
    // Index 3 is the first payload byte. It turns from 78 into 79, which is not reserved, so the
    // frame stays well formed and just the CRC is wrong.
    collected[3] ^= 0x01;
    EXPECT_EQ(Decode(collected).result, Decoded::kBadCrc);
}

// The collector and the frames live as long as one test, so a frame may begin in one FeedAll and
// end in a later one, and frames[0] is the first frame of the whole test.
class CollectorTest : public ::testing::Test {
protected:
    // Feeds everything; returns the outcomes in order.
    std::vector<FrameCollector::Outcome> FeedAll(const Bytes& input) {
        std::vector<FrameCollector::Outcome> outcomes;
        std::span<const uint8_t> rest(input);
        while (!rest.empty()) {
            // Feed may stop before the end of its input, so the loop resumes after the consumed
            // bytes. It ends only if Feed consumes something each time.
            const auto step = collector.Feed(rest);
            rest = rest.subspan(step.consumed);
            if (step.outcome != FrameCollector::Outcome::kNothing) {
                outcomes.push_back(step.outcome);
                if (step.outcome == FrameCollector::Outcome::kFrame)
                    frames.emplace_back(collector.Collected().begin(), collector.Collected().end());
            }
        }
        return outcomes;
    }
    FrameCollector collector;
    std::vector<Bytes> frames;
};

TEST_F(CollectorTest, IgnoresNoiseAndRestartsOnSecondStart) {
    // The second F1 drops 01 02 and starts afresh, so just 0A 0B is collected. The stray F2 bytes
    // before and after it produce no outcome.
    const auto outcomes = FeedAll({0x00, 0xF2, 0x55, 0xF1, 0x01, 0x02, 0xF1, 0x0A, 0x0B, 0xF2, 0x77, 0xF2});
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(frames[0], (Bytes{0x0A, 0x0B}));
}

TEST_F(CollectorTest, FrameAcrossSeveralReads) {
    EXPECT_TRUE(FeedAll({0xF1, 0x01}).empty());
    EXPECT_TRUE(FeedAll({0x02}).empty());
    ASSERT_EQ(FeedAll({0x03, 0xF2}).size(), 1u);
    EXPECT_EQ(frames[0], (Bytes{0x01, 0x02, 0x03}));
}

TEST_F(CollectorTest, At1024BytesCollectsAndAt1025Overflows) {
    // The limit counts the bytes between F1 and F2, not those two themselves.
    Bytes exact{0xF1};
    exact.insert(exact.end(), 1024, 0x11);
    exact.push_back(0xF2);
    ASSERT_EQ(FeedAll(exact), std::vector{FrameCollector::Outcome::kFrame});
    EXPECT_EQ(frames[0].size(), 1024u);

    Bytes over{0xF1};
    over.insert(over.end(), 1025, 0x11);
    over.push_back(0xF2);
    // The overflow drops the frame; its end byte is then discarded by the hunt.
    EXPECT_EQ(FeedAll(over), std::vector{FrameCollector::Outcome::kOverflow});
    // A following frame is collected normally.
    EXPECT_EQ(FeedAll({0xF1, 0x42, 0xF2}), std::vector{FrameCollector::Outcome::kFrame});
}

// The battery tunnel's inner frame: built and read back by the one pair of functions.
TEST(InnerFrame, BuildsTheWorkedExampleAndReadsItBack) {
    Bytes inner(InnerFrameSize(0));
    // Six bytes is the size with no payload: start, target, kind, command, CRC and end.
    ASSERT_EQ(BuildInnerFrame({0x00, 0x02, 0x01}, {}, inner), 6u);
    EXPECT_EQ(inner, (Bytes{0xF1, 0x00, 0x02, 0x01, 0xAC, 0xF2}));

    const Bytes reply{0xF1, 0x0A, 0x02, 0x0C, 0xFF, 0xFF, 0xA2, 0xF2};
    DecodedFrame frame;
    ASSERT_EQ(ParseInnerFrame(reply, frame), Decoded::kFrame);
    EXPECT_EQ(frame.target, 0x0A);
    EXPECT_EQ(frame.kind, 0x02);
    EXPECT_EQ(frame.command, 0x0C);
    EXPECT_EQ(Bytes(frame.payload.begin(), frame.payload.end()), (Bytes{0xFF, 0xFF}));

    Bytes bad_crc = reply;
    // Index 6 is the CRC itself, so A2 becomes A3 while the frame's limits stay intact.
    bad_crc[6] ^= 0x01;
    EXPECT_EQ(ParseInnerFrame(bad_crc, frame), Decoded::kBadCrc);
    // Four bytes are too few for a frame, which needs six. The two checks after it keep a correct
    // CRC and spoil the start byte, then the end byte.
    EXPECT_EQ(ParseInnerFrame(Bytes{0xF1, 0x00, 0xAC, 0xF2}, frame), Decoded::kMalformed);
    EXPECT_EQ(ParseInnerFrame(Bytes{0xF0, 0x00, 0x02, 0x01, 0xAC, 0xF2}, frame), Decoded::kMalformed);
    EXPECT_EQ(ParseInnerFrame(Bytes{0xF1, 0x00, 0x02, 0x01, 0xAC, 0xF3}, frame), Decoded::kMalformed);
}

// The read-only socket's rule for the battery tunnel: an inner frame passes only as a
// query of a listed command; the same bytes as a control (or of any other inner kind)
// are refused, however much they look like the query otherwise.
TEST(ReadOnlyRule, TheTunnelPassesOnlyInnerQueries) {
    int rows = 0;
    for (const Command& row : kCommands) {
        // Takes just the tunnel queries that need no request bytes, so an empty inner payload is
        // right for each row.
        if (row.route != Route::kBatteryTunnel || !row.IsQuery() || row.request_length != 0) continue;
        ++rows;
        for (const uint8_t kind : {KIND_QUERY, KIND_CONTROL, KIND_EVENT, uint8_t{0x00}, uint8_t{0x06}}) {
            SCOPED_TRACE(testing::Message() << "inner target " << int(row.target) << " command " << int(row.code)
                                            << " kind " << int(kind));
            Bytes inner(InnerFrameSize(0));
            ASSERT_EQ(BuildInnerFrame({row.target, kind, row.code}, {}, inner), inner.size());
            Bytes payload(kTunnelLengthField + inner.size());
            ASSERT_EQ(WriteTunnelRequest(inner, payload), payload.size());
            // The outer target, kind and command stay the same for every inner kind, so the
            // verdict can differ only through what the payload carries.
            const DecodedFrame request{TARGET_EXBAT, KIND_TUNNEL, kTunnelCommand, payload};
            EXPECT_EQ(ReadOnlyAllows(request), kind == KIND_QUERY);
        }
    }
    // Without this the test would pass having checked nothing, should no catalog row match the
    // filter.
    EXPECT_GT(rows, 0);
}
