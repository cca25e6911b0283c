// The process-wide table of reply slots: one per request the library can send.
#include "frame_codec.h"
#include "reply_slot.h"
#include "tunnel_format.h"

#include <array>

namespace morvane::link {
namespace {

constexpr std::array<uint8_t, 26> kMcuQueries = {0x01, 0x02, 0x03, 0x04, 0x0A, 0x0B, 0x10, 0x11, 0x12,
                                                 0x13, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1B, 0x1C, 0x21,
                                                 0x22, 0x23, 0x24, 0x2D, 0x33, 0x36, 0x37, 0x40};
constexpr std::array<uint8_t, 21> kMcuControls = {0x08, 0x09, 0x11, 0x12, 0x13, 0x15, 0x16,
                                                  0x17, 0x18, 0x19, 0x1B, 0x1C, 0x1D, 0x20,
                                                  0x21, 0x23, 0x2D, 0x33, 0x36, 0x37, 0x40};
constexpr std::array<uint8_t, 6> kPoeQueries = {0x04, 0x05, 0x06, 0x08, 0x0C, 0x10};

// One target and kind with its commands; the span only points at the arrays above, so they need
// static storage.
struct Family {
    uint8_t target;
    uint8_t kind;
    std::span<const uint8_t> commands;
};

constexpr std::array<uint8_t, 1> kTunnelCommands = {kTunnelCommand};
// The order here and inside the lists fixes each request's slot index.
constexpr std::array<Family, 4> kFamilies = {{
    {TARGET_MCU, KIND_QUERY, kMcuQueries},
    {TARGET_MCU, KIND_CONTROL, kMcuControls},
    {TARGET_POE, KIND_QUERY, kPoeQueries},
    {TARGET_EXBAT, KIND_TUNNEL, kTunnelCommands},
}};

// One slot per listed command: 26 + 21 + 6 + 1 = 54. A command added to a list needs this size
// raised, or the last indexes run past the array.
struct SlotTable {
    std::array<ReplySlot, 54> slots;
};

// Never destroyed: a receive thread may still signal a slot while the process exits.
SlotTable& Table() {
    static SlotTable* const table = new SlotTable;
    return *table;
}

}  // namespace

// Counts through the lists as if they were one: MCU query 0x11 is slot 7, MCU control 0x11 is 26 +
// 2 = 28, and the tunnel command comes last at 53.
ReplySlot* FindSlot(SlotKey key) {
    std::size_t index = 0;
    for (const Family& family : kFamilies) {
        for (uint8_t command : family.commands) {
            if (family.target == key.target && family.kind == key.kind && command == key.command)
                return &Table().slots[index];
            ++index;
        }
    }
    return nullptr;
}

}  // namespace morvane::link
