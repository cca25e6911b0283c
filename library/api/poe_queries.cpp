// The PoE controller's queries (target 0x0B): one row of data per export.
#include "Morvane.h"
#include "command_layout.h"
#include "frame_handlers.h"

#include <algorithm>
#include <array>

namespace morvane::api {
namespace {

constexpr uint8_t kPoeStatusCode = 0x08;
constexpr uint8_t kLinkStatusCode = 0x10;
constexpr std::size_t kPorts = 8;

constexpr std::array<CommandLayout, 6> kPoeQueries = {{
    {.code = 0x04, .reply_length = 2, .outputs = Outputs(Byte(0), Byte(1))},              // GetPSEFWVersion
    {.code = 0x05, .reply_length = 2, .outputs = Outputs(SignedByte(0), SignedByte(1))},  // GetPSETemperature
    {.code = 0x06, .reply_length = 1, .outputs = Outputs(Byte(0))},                       // GetTotalConsumption
    {.code = kPoeStatusCode, .reply_length = 1},                                          // GetPOEStatus (own export)
    // GetPortPowerConsumption: the port (1-8) goes out, its watts come back
    {.code = 0x0C, .inputs = Inputs(Ranged(Byte(0), 1, kPorts)), .request_length = 1, .reply_length = 1,
     .outputs = Outputs(Byte(0))},
    {.code = kLinkStatusCode, .reply_length = kPorts},  // GetAllPortLinkStatus (own export)
}};

constexpr link::SlotKey Key(uint8_t code) { return {link::TARGET_POE, link::KIND_QUERY, code}; }

int32_t PoeQuery(uint8_t code, std::initializer_list<int32_t> inputs, std::initializer_list<int32_t*> outputs) {
    return RunCommand(Key(code), *FindCommand(kPoeQueries, code), inputs, outputs);
}

// The two exports that hand back raw bytes rather than integers.
int32_t PoeBytes(uint8_t code, uint8_t* out) {
    return link::Transact(
        Key(code), link::kReplyWait,
        [&](link::RequestPayload&) { return out == nullptr ? RC_NULL_POINTER : RC_SUCCESS; },
        [&](const link::SlotReply& reply) {
            std::copy(reply.Bytes().begin(), reply.Bytes().end(), out);
            return RC_SUCCESS;
        });
}

}  // namespace
}  // namespace morvane::api

namespace morvane::link {
void OnPseReply(uint8_t command, std::span<const uint8_t> payload) {
    api::CompleteQuery(TARGET_POE, api::kPoeQueries, command, payload);
}
}  // namespace morvane::link

using morvane::api::PoeBytes;
using morvane::api::PoeQuery;

extern "C" {

MORVANE_API int32_t GetPSEFWVersion(int32_t* major, int32_t* minor) { return PoeQuery(0x04, {}, {major, minor}); }
MORVANE_API int32_t GetPSETemperature(int32_t* first, int32_t* second) { return PoeQuery(0x05, {}, {first, second}); }
MORVANE_API int32_t GetTotalConsumption(int32_t* watts) { return PoeQuery(0x06, {}, {watts}); }
MORVANE_API int32_t GetPortPowerConsumption(int32_t port, int32_t* watts) { return PoeQuery(0x0C, {port}, {watts}); }
// One byte only: bit n-1 for port n.
MORVANE_API int32_t GetPOEStatus(uint8_t* powered) { return PoeBytes(morvane::api::kPoeStatusCode, powered); }
// Eight bytes, port 1 first.
MORVANE_API int32_t GetAllPortLinkStatus(uint8_t* link_record) {
    return PoeBytes(morvane::api::kLinkStatusCode, link_record);
}

}  // extern "C"
