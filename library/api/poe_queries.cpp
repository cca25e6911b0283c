// The PoE controller's queries (target 0x0B): one named row of data per export.
#include "Morvane.h"
#include "command_layout.h"
#include "family_transaction.h"

#include <algorithm>
#include <array>

namespace morvane::api {
namespace {

constexpr CommandLayout kGetPSEFWVersion = Layout(wire::command::kGetPSEFWVersion, {}, Outputs(Byte(0), Byte(1)));
constexpr CommandLayout kGetPSETemperature =
    Layout(wire::command::kGetPSETemperature, {}, Outputs(SignedByte(0), SignedByte(1)));
constexpr CommandLayout kGetTotalConsumption = Layout(wire::command::kGetTotalConsumption, {}, Outputs(Byte(0)));
// One byte handed back as it is: bit n-1 for port n.
constexpr CommandLayout kGetPOEStatus = Layout(wire::command::kGetPOEStatus);
// The port (1-8) goes out, its watts come back.
constexpr CommandLayout kGetPortPowerConsumption =
    Layout(wire::command::kGetPortPowerConsumption, Inputs(WholeByte(wire::command::kGetPortPowerConsumption, 0)),
           Outputs(Byte(0)));
// Eight bytes handed back as they are, port 1 first.
constexpr CommandLayout kGetAllPortLinkStatus = Layout(wire::command::kGetAllPortLinkStatus);

constexpr std::array kPoeQueries = {kGetPSEFWVersion, kGetPSETemperature,       kGetTotalConsumption,
                                    kGetPOEStatus,    kGetPortPowerConsumption, kGetAllPortLinkStatus};
static_assert(MatchesTheCatalog(kPoeQueries, wire::Route::kMcuLine, wire::TARGET_POE, wire::KIND_QUERY));

int32_t PoeQuery(const CommandLayout& row, std::initializer_list<int32_t> inputs,
                 std::initializer_list<int32_t*> outputs) {
    return RunRow(kPoeQueryFamily, row, inputs, outputs);
}

// The two exports that hand back raw bytes rather than integers.
int32_t PoeBytes(const CommandLayout& row, uint8_t* out) {
    return Transact(
        kPoeQueryFamily, row.code, [&](link::Request&) { return out == nullptr ? RC_NULL_POINTER : RC_SUCCESS; },
        [&](std::span<const uint8_t> payload) {
            if (!row.AcceptsReply(payload.size())) return RC_FAILED;
            std::ranges::copy(payload, out);
            return RC_SUCCESS;
        });
}

}  // namespace
}  // namespace morvane::api

using namespace morvane::api;

extern "C" {

MORVANE_API int32_t GetPSEFWVersion(int32_t* major, int32_t* minor) {
    return PoeQuery(kGetPSEFWVersion, {}, {major, minor});
}
MORVANE_API int32_t GetPSETemperature(int32_t* first, int32_t* second) {
    return PoeQuery(kGetPSETemperature, {}, {first, second});
}
MORVANE_API int32_t GetTotalConsumption(int32_t* watts) { return PoeQuery(kGetTotalConsumption, {}, {watts}); }
MORVANE_API int32_t GetPortPowerConsumption(int32_t port, int32_t* watts) {
    return PoeQuery(kGetPortPowerConsumption, {port}, {watts});
}
MORVANE_API int32_t GetPOEStatus(uint8_t* powered) { return PoeBytes(kGetPOEStatus, powered); }
MORVANE_API int32_t GetAllPortLinkStatus(uint8_t* link_record) { return PoeBytes(kGetAllPortLinkStatus, link_record); }

}  // extern "C"
