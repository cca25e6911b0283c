// The external battery module's transactions: one named row of data per export. Each
// builds an inner frame (module controller or smart battery), sends it through the
// tunnel and checks that the inner reply answers the same target, kind and command with
// exactly the expected payload length before decoding it.
#include "Morvane.h"
#include "battery_tunnel.h"
#include "command_layout.h"

#include <algorithm>
#include <array>

namespace morvane::api {
namespace {

namespace command = wire::command;

// One export: the inner target and kind, and the command's layout; its offsets and its
// reply length count from the inner payload, like every other row's.
struct BatteryCommand {
    uint8_t target;
    uint8_t kind;
    CommandLayout layout;
    // The same triple builds the request, matches the reply and proves the rows distinct, so a
    // change here affects all three.
    constexpr wire::InnerHeader Header() const { return {target, kind, layout.code}; }
};

constexpr BatteryCommand Row(const wire::Command& command, List<Input> inputs = {}, List<Field> outputs = {}) {
    return {command.target, command.kind, Layout(command, inputs, outputs)};
}
constexpr BatteryCommand Query(const wire::Command& command, List<Field> outputs) { return Row(command, {}, outputs); }

constexpr BatteryCommand kExBat_GetMCUVersion = Query(command::kExBat_GetMCUVersion, Outputs(Byte(0)));
constexpr BatteryCommand kExBat_GetHWVersion = Query(command::kExBat_GetHWVersion, Outputs(Byte(0)));
constexpr BatteryCommand kExBat_GetDTPVersion = Query(command::kExBat_GetDTPVersion, Outputs(Byte(0)));
constexpr BatteryCommand kExBat_GetBLVersion = Query(command::kExBat_GetBLVersion, Outputs(Byte(0)));
constexpr BatteryCommand kExBat_GetIgnitionStatus = Query(command::kExBat_GetIgnitionStatus, Outputs(Byte(0)));
// Hundredths of a volt in, millivolts out.
constexpr BatteryCommand kExBat_GetSupplyVoltage = Query(command::kExBat_GetSupplyVoltage, Outputs(Word(0, 10)));
constexpr BatteryCommand kExBat_GetPowerType = Query(command::kExBat_GetPowerType, Outputs(Byte(0)));
constexpr BatteryCommand kExBat_GetPowerRange = Query(command::kExBat_GetPowerRange, Outputs(Byte(0)));
constexpr BatteryCommand kExBat_GetMDOStatus = Query(command::kExBat_GetMDOStatus, Outputs(Bit(0, 0), Bit(0, 1)));
constexpr BatteryCommand kExBat_SetFlashUpdate = Row(command::kExBat_SetFlashUpdate);
// Output 1 in bit 0, output 2 in bit 1.
constexpr BatteryCommand kExBat_SetMDOControl =
    Row(command::kExBat_SetMDOControl, Inputs(Flag(Bit(0, 0)), Flag(Bit(0, 1))));
constexpr BatteryCommand kExBat_GetBackupBatteryStatus =
    Query(command::kExBat_GetBackupBatteryStatus, Outputs(Byte(0)));
constexpr BatteryCommand kExBat_GetSmartBatteryVoltage =
    Query(command::kExBat_GetSmartBatteryVoltage, Outputs(Word(0)));
constexpr BatteryCommand kExBat_GetSmartBatteryTemperature =
    Query(command::kExBat_GetSmartBatteryTemperature, Outputs(SignedByte(0)));
constexpr BatteryCommand kExBat_GetSmartBatteryStatus = Query(command::kExBat_GetSmartBatteryStatus, Outputs(Word(0)));
constexpr BatteryCommand kExBat_GetSmartBatteryCapacity =
    Query(command::kExBat_GetSmartBatteryCapacity, Outputs(Byte(0)));
constexpr BatteryCommand kExBat_GetSmartBatteryCurrent =
    Query(command::kExBat_GetSmartBatteryCurrent, Outputs(SignedWord(0)));
// Two voltages scaled like the supply voltage.
constexpr BatteryCommand kExBat_GetThresholdSetting =
    Query(command::kExBat_GetThresholdSetting, Outputs(Word(0, 10), Word(2, 10)));
constexpr BatteryCommand kExBat_GetDelayTimeStatus = Query(command::kExBat_GetDelayTimeStatus, Outputs(Byte(0)));
constexpr BatteryCommand kExBat_GetDelayTimeNow = Query(command::kExBat_GetDelayTimeNow, Outputs(SignedWord(0)));
constexpr BatteryCommand kExBat_SetDelayTimeControl =
    Row(command::kExBat_SetDelayTimeControl, Inputs(WholeByte(command::kExBat_SetDelayTimeControl, 0)));

// The exports use the named rows, not this array, which feeds the compile-time checks. A row left
// out would still work but go unchecked, so add new rows here and raise the count below.
constexpr std::array kBatteryCommands = {
    kExBat_GetMCUVersion,          kExBat_GetHWVersion,
    kExBat_GetDTPVersion,          kExBat_GetBLVersion,
    kExBat_GetIgnitionStatus,      kExBat_GetSupplyVoltage,
    kExBat_GetPowerType,           kExBat_GetPowerRange,
    kExBat_GetMDOStatus,           kExBat_SetFlashUpdate,
    kExBat_SetMDOControl,          kExBat_GetBackupBatteryStatus,
    kExBat_GetSmartBatteryVoltage, kExBat_GetSmartBatteryTemperature,
    kExBat_GetSmartBatteryStatus,  kExBat_GetSmartBatteryCapacity,
    kExBat_GetSmartBatteryCurrent, kExBat_GetThresholdSetting,
    kExBat_GetDelayTimeStatus,     kExBat_GetDelayTimeNow,
    kExBat_SetDelayTimeControl,
};

// The module's requests carry at most this many payload bytes.
constexpr std::size_t kMaxInnerPayload = 4;

constexpr bool DistinctHeaders(std::span<const BatteryCommand> rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            if (rows[i].Header() == rows[j].Header()) return false;
        }
    }
    return true;
}
// A row for each command the catalog sends through the tunnel, in the catalog's shape.
constexpr bool MatchesTheCatalog() {
    return DistinctHeaders(kBatteryCommands) && kBatteryCommands.size() == wire::CountOf(wire::Route::kBatteryTunnel) &&
           std::ranges::all_of(kBatteryCommands, [](const BatteryCommand& row) {
               return std::ranges::any_of(wire::kCommands, [&](const wire::Command& c) {
                   return c.Addresses(wire::Route::kBatteryTunnel, row.target, row.kind, row.layout.code) &&
                          c.request_length == row.layout.request_length && c.answer_length == row.layout.reply_length;
               });
           });
}
static_assert(MatchesTheCatalog());
static_assert(std::ranges::all_of(kBatteryCommands,
                                  [](const BatteryCommand& c) { return c.layout.request_length <= kMaxInnerPayload; }));

// Link check, pointers, ranges, then one tunnel transaction. Queries write their
// outputs and return RC_SUCCESS; controls return the module's acknowledgement byte.
int32_t Run(const BatteryCommand& command, std::initializer_list<int32_t> inputs,
            std::initializer_list<int32_t*> outputs = {}) {
    // Both lambdas capture by reference, including the initializer lists, so they are valid only
    // while this call runs.
    return TunnelTransact(
        [&](InnerRequest& inner) -> int32_t {
            // Checked before the frame is built, so a null output costs no transaction and the
            // reply callback can write without checking again.
            if (CheckPointers(outputs) != RC_SUCCESS) return RC_NULL_POINTER;
            std::array<uint8_t, kMaxInnerPayload> payload{};
            if (const int32_t packed = PackInputs(command.layout, inputs, payload); packed != RC_SUCCESS) return packed;
            // Only request_length bytes enter the frame, not the whole zeroed array.
            // SetMDOControl(0, 1) sends the one payload byte 0x02.
            inner.length = wire::BuildInnerFrame(command.Header(),
                                                 std::span(payload).first(command.layout.request_length), inner.bytes);
            return RC_SUCCESS;
        },
        [&](const wire::DecodedFrame& reply) -> int32_t {
            // A well-formed reply to another command must not be decoded with this row's offsets,
            // so the whole header is compared first.
            if (wire::InnerHeader{reply.target, reply.kind, reply.command} != command.Header()) return RC_BAD_FRAME;
            // Has to come before the payload is read: both payload[0] and the output offsets
            // depend on the length.
            if (!command.layout.AcceptsReply(reply.payload.size())) return RC_FAILED;
            // The byte is returned unchanged as 0 to 255, so it never looks like a negative link
            // error; 1 equals RC_SUCCESS and 0 equals RC_FAILED.
            if (command.kind == wire::KIND_CONTROL) return reply.payload[0];
            // Reached only after every check, so a failed query leaves the caller's variables as
            // they were.
            WriteOutputs(command.layout, reply.payload, outputs);
            return RC_SUCCESS;
        });
}

int32_t Get(const BatteryCommand& command, std::initializer_list<int32_t*> outputs) {
    return Run(command, {}, outputs);
}

}  // namespace
}  // namespace morvane::api

using namespace morvane::api;

extern "C" {

MORVANE_API int32_t ExBat_GetMCUVersion(int32_t* version) { return Get(kExBat_GetMCUVersion, {version}); }
MORVANE_API int32_t ExBat_GetHWVersion(int32_t* version) { return Get(kExBat_GetHWVersion, {version}); }
MORVANE_API int32_t ExBat_GetDTPVersion(int32_t* version) { return Get(kExBat_GetDTPVersion, {version}); }
MORVANE_API int32_t ExBat_GetBLVersion(int32_t* version) { return Get(kExBat_GetBLVersion, {version}); }
MORVANE_API int32_t ExBat_GetIgnitionStatus(int32_t* ignition) { return Get(kExBat_GetIgnitionStatus, {ignition}); }
MORVANE_API int32_t ExBat_GetSupplyVoltage(int32_t* millivolts) { return Get(kExBat_GetSupplyVoltage, {millivolts}); }
MORVANE_API int32_t ExBat_GetPowerType(int32_t* type) { return Get(kExBat_GetPowerType, {type}); }
MORVANE_API int32_t ExBat_GetPowerRange(int32_t* range) { return Get(kExBat_GetPowerRange, {range}); }
MORVANE_API int32_t ExBat_GetMDOStatus(int32_t* out1, int32_t* out2) { return Get(kExBat_GetMDOStatus, {out1, out2}); }
MORVANE_API int32_t ExBat_SetFlashUpdate(void) { return Run(kExBat_SetFlashUpdate, {}); }
// Arguments follow the order of the row's inputs: (1, 0) packs to 0x01.
MORVANE_API int32_t ExBat_SetMDOControl(int32_t out1, int32_t out2) { return Run(kExBat_SetMDOControl, {out1, out2}); }
MORVANE_API int32_t ExBat_GetBackupBatteryStatus(int32_t* status) {
    return Get(kExBat_GetBackupBatteryStatus, {status});
}
MORVANE_API int32_t ExBat_GetSmartBatteryVoltage(int32_t* millivolts) {
    return Get(kExBat_GetSmartBatteryVoltage, {millivolts});
}
MORVANE_API int32_t ExBat_GetSmartBatteryTemperature(int32_t* celsius) {
    return Get(kExBat_GetSmartBatteryTemperature, {celsius});
}
MORVANE_API int32_t ExBat_GetSmartBatteryStatus(int32_t* status) { return Get(kExBat_GetSmartBatteryStatus, {status}); }
MORVANE_API int32_t ExBat_GetSmartBatteryCapacity(int32_t* percent) {
    return Get(kExBat_GetSmartBatteryCapacity, {percent});
}
MORVANE_API int32_t ExBat_GetSmartBatteryCurrent(int32_t* current) {
    return Get(kExBat_GetSmartBatteryCurrent, {current});
}
// The first value comes from reply bytes 0 and 1, the second from bytes 2 and 3, each multiplied
// by 10.
MORVANE_API int32_t ExBat_GetThresholdSetting(int32_t* first_millivolts, int32_t* second_millivolts) {
    return Get(kExBat_GetThresholdSetting, {first_millivolts, second_millivolts});
}
MORVANE_API int32_t ExBat_GetDelayTimeStatus(int32_t* status) { return Get(kExBat_GetDelayTimeStatus, {status}); }
// A negative time arrives through the pointer, so it cannot be confused with a negative result
// code.
MORVANE_API int32_t ExBat_GetDelayTimeNow(int32_t* seconds) { return Get(kExBat_GetDelayTimeNow, {seconds}); }
MORVANE_API int32_t ExBat_SetDelayTimeControl(int32_t option) { return Run(kExBat_SetDelayTimeControl, {option}); }

}  // extern "C"
