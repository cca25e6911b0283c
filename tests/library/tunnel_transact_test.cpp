// The tunnel transaction itself, with inner frames no export sends: the inner length
// field, unescaped inner bytes inside an escaped outer frame, the answers that end its
// wait and the inner replies it hands on.
#include "battery_tunnel.h"
#include "connected_fixture.h"
#include "protocol_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace morvane::test;
using morvane::api::InnerRequest;
using morvane::api::TunnelTransact;
using morvane::wire::DecodedFrame;
using morvane::wire::InnerLengthField;

namespace {

class TunnelTest : public ConnectedTest {};

// A tunnel transaction that sends `inner` as it stands and keeps the inner reply.
int32_t Send(const Bytes& inner, Bytes* reply_payload = nullptr) {
    return TunnelTransact(
        [&](InnerRequest& request) {
            std::ranges::copy(inner, request.bytes.begin());
            request.length = inner.size();
            return RC_SUCCESS;
        },
        [&](const DecodedFrame& reply) {
            if (reply_payload) reply_payload->assign(reply.payload.begin(), reply.payload.end());
            return RC_SUCCESS;
        });
}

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
    const Bytes inner = Inner(kModule, kControl, 0x0B, {0xF3, 0xF0});
    board().Reply(kTunnel, {0x00});  // a one-byte answer: no battery frame
    EXPECT_EQ(Send(inner), RC_FAILED);

    ASSERT_TRUE(board().WaitForRequests(1));
    const auto request = board().Requests()[0];
    EXPECT_EQ(InnerLengthField(inner), inner.size() + 4 + morvane::wire::NeedsEscape(inner[6]));
    EXPECT_EQ(request.payload, TunnelRequest(inner));
    EXPECT_EQ(request.wire, Wire(kTunnel, TunnelRequest(inner)));
}

// The answer's command byte is not read; an inner reply of up to 128 bytes is handed on
// whole, a longer one is a bad frame.
TEST_F(TunnelTest, WhatAnAnswerHandsOn) {
    const Bytes request = Inner(kModule, kQuery, 0x01, {});
    board().ReplyRaw(kTunnel,
                     Wire({kTunnel.target, kTunnel.kind, 0x7E}, Carried(Inner(kModule, kQuery, 0x01, {0x11}))));
    Bytes reply{0xEE};
    ASSERT_EQ(Send(request, &reply), RC_SUCCESS);
    EXPECT_EQ(reply, Bytes{0x11});

    const Bytes longest(122, 0x22);  // a 128-byte inner frame
    board().Reply(kTunnel, Carried(Inner(kModule, kQuery, 0x01, longest)));
    ASSERT_EQ(Send(request, &reply), RC_SUCCESS);
    EXPECT_EQ(reply, longest);

    reply = {0xEE};
    board().Reply(kTunnel, Carried(Inner(kModule, kQuery, 0x01, Bytes(123, 0x22))));
    EXPECT_EQ(Send(request, &reply), RC_BAD_FRAME);
    EXPECT_EQ(reply, Bytes{0xEE});
}

TEST_F(TunnelTest, NoConnection) {
    Disconnect();
    EXPECT_EQ(Send(Inner(kModule, kQuery, 0x01, {})), RC_NOT_CONNECTED);
}
