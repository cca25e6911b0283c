// The tunnel transaction itself, with inner frames no export sends: the inner length
// field, unescaped inner bytes inside an escaped outer frame, and replies that do not
// fit the caller's buffer.
#include "battery_tunnel.h"
#include "connected_fixture.h"
#include "frame_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace morvane::test;
using morvane::api::InnerLengthField;
using morvane::api::TunnelTransact;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr Key kTunnel{0x80, 0x06, 0x01};

Bytes Inner(const Bytes& body) {
    Bytes frame{0xF1};
    for (uint8_t b : body) frame.push_back(b);
    frame.push_back(morvane::link::Crc8(body));
    frame.push_back(0xF2);
    return frame;
}

class TunnelTest : public ConnectedTest {};

}  // namespace

TEST(InnerLength, BytesF0ToF3CountTwice) {
    struct Case {
        Bytes inner;
        uint16_t field;
    };
    const Case cases[] = {
        {{}, 0},
        {{0xF1, 0x00, 0x02, 0x01, 0xAC, 0xF2}, 8},  // the frame's own start and end count 2 each
        {{0xEF, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4}, 10},
        {Bytes(40000, 0xF3), 14464},  // kept in 16 bits: 80000 mod 65536
    };
    for (const Case& c : cases) EXPECT_EQ(InnerLengthField(c.inner), c.field);
}

// Inner bytes travel unescaped in the outer body, counted twice in the length field
// where they are F0 to F3, and are escaped once, by the outer frame, on the wire.
TEST_F(TunnelTest, InnerBytesAreEscapedOnlyByTheOuterFrame) {
    const Bytes inner = Inner({0x00, 0x03, 0x0B, 0xF3, 0xF0});
    board().Reply(kTunnel, {0x00});  // a one-byte answer: no battery frame
    std::array<uint8_t, 16> reply{};
    reply.fill(0xEE);
    std::size_t length = reply.size();
    EXPECT_EQ(TunnelTransact(inner.data(), inner.size(), reply.data(), length), RC_FAILED);
    EXPECT_EQ(length, reply.size());
    EXPECT_TRUE(std::ranges::all_of(reply, [](uint8_t b) { return b == 0xEE; }));

    ASSERT_TRUE(board().WaitForRequests(1));
    const auto request = board().Requests()[0];
    const uint16_t field = InnerLengthField(inner);
    EXPECT_EQ(field, inner.size() + 4 + morvane::link::NeedsEscape(inner[6]));
    Bytes body{static_cast<uint8_t>(field & 0xFF), static_cast<uint8_t>(field >> 8)};
    for (uint8_t b : inner) body.push_back(b);
    EXPECT_EQ(request.payload, body);
    EXPECT_EQ(request.wire, morvane::link::EncodeFrame(0x80, 0x06, 0x01, body));
}

// The reply is never written past the caller's capacity: one that would not fit is a
// bad frame, and the buffer and length stay as they were.
TEST_F(TunnelTest, ReplyLongerThanTheBufferIsABadFrame) {
    const Bytes request = Inner({0x00, 0x02, 0x01});
    const Bytes answer = Inner({0x00, 0x02, 0x01, 0x11, 0x22, 0x33});  // 9 bytes
    Bytes carried{0x00};
    for (uint8_t b : answer) carried.push_back(b);
    board().Reply(kTunnel, carried);

    std::array<uint8_t, 12> buffer{};
    buffer.fill(0xEE);
    std::size_t length = answer.size() - 1;
    EXPECT_EQ(TunnelTransact(request.data(), request.size(), buffer.data(), length), RC_BAD_FRAME);
    EXPECT_EQ(length, answer.size() - 1);
    EXPECT_TRUE(std::ranges::all_of(buffer, [](uint8_t b) { return b == 0xEE; }));

    length = answer.size();
    ASSERT_EQ(TunnelTransact(request.data(), request.size(), buffer.data(), length), RC_SUCCESS);
    EXPECT_EQ(length, answer.size());
    EXPECT_TRUE(std::equal(answer.begin(), answer.end(), buffer.begin()));
    EXPECT_EQ(buffer[answer.size()], 0xEE);
}

TEST_F(TunnelTest, NullPointersAndNoConnection) {
    const Bytes request = Inner({0x00, 0x02, 0x01});
    std::array<uint8_t, 16> buffer{};
    std::size_t length = buffer.size();
    EXPECT_EQ(TunnelTransact(nullptr, 6, buffer.data(), length), RC_NULL_POINTER);
    EXPECT_EQ(TunnelTransact(request.data(), request.size(), nullptr, length), RC_NULL_POINTER);
    Disconnect();
    EXPECT_EQ(TunnelTransact(nullptr, 6, nullptr, length), RC_NOT_CONNECTED);
}
