#include "battery_tunnel.h"

#include "Morvane.h"
#include "device_events.h"
#include "device_link.h"
#include "frame_handlers.h"

#include <algorithm>

namespace morvane::api {
namespace {

constexpr link::SlotKey kTunnelKey{link::TARGET_EXBAT, link::KIND_TUNNEL, kTunnelCommand};
constexpr std::size_t kEventPayload = 8;

// An 8-byte tunnel payload of the pattern ? F1 0A 04 01 value crc F2.
bool IsBatteryEvent(std::span<const uint8_t> p) {
    return p.size() == kEventPayload && p[1] == link::FRAME_START && p[2] == EXBAT_TARGET_SMART_BATTERY &&
           p[3] == link::KIND_EVENT && p[4] == link::kBatteryEventCommand && p[7] == link::FRAME_END;
}

}  // namespace

int32_t TunnelTransact(const uint8_t* inner, std::size_t inner_length, uint8_t* reply, std::size_t& reply_length) {
    return link::Transact(
        kTunnelKey, link::kTunnelReplyWait,
        [&](link::RequestPayload& payload) {
            if (inner == nullptr || reply == nullptr) return RC_NULL_POINTER;
            if (inner_length + 2 > payload.bytes.size()) return RC_BAD_ARGUMENT;
            const std::span<const uint8_t> frame(inner, inner_length);
            const uint16_t field = InnerLengthField(frame);
            payload.bytes[0] = static_cast<uint8_t>(field & 0xFF);
            payload.bytes[1] = static_cast<uint8_t>(field >> 8);
            std::copy(frame.begin(), frame.end(), payload.bytes.begin() + 2);
            payload.length = 2 + inner_length;
            return RC_SUCCESS;
        },
        [&](const link::SlotReply& slot) {
            const std::span<const uint8_t> bytes = slot.Bytes();
            const std::size_t n = bytes.size();
            // A reply that does not fit the caller's buffer is never read past it.
            if (n < kMinInnerReply || n > reply_length) return RC_BAD_FRAME;
            std::copy(bytes.begin(), bytes.end(), reply);
            if (reply[0] != link::FRAME_START || reply[n - 1] != link::FRAME_END) return RC_BAD_FRAME;
            if (link::Crc8({reply + 1, n - 3}) != reply[n - 2]) return RC_BAD_CRC;
            reply_length = n;
            return RC_SUCCESS;
        });
}

}  // namespace morvane::api

namespace morvane::link {

// Tells battery events from replies: an event goes to the battery callback (when its
// inner CRC holds) and never touches the tunnel slot; a one-byte answer ends the wait
// with status 0; anything longer is an inner reply after one leading byte.
void OnTunnelFrame(uint8_t, std::span<const uint8_t> payload) {
    if (api::IsBatteryEvent(payload)) {
        if (Crc8(payload.subspan(2, 4)) == payload[6]) DeliverBatteryEvent(payload[5]);
        return;
    }
    if (payload.empty()) return;
    ReplySlot& slot = *FindSlot(api::kTunnelKey);
    if (payload.size() == 1) {
        slot.Signal();
    } else {
        slot.Complete(RC_SUCCESS, payload.subspan(1));
    }
}

}  // namespace morvane::link
