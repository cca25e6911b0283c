// The external battery module's transactions: one row of data per export. Each builds
// an inner frame (module controller or smart battery), sends it through the tunnel and
// checks that the inner reply answers the same target, kind and command with exactly
// the expected length before decoding it from byte 4 on.
#include "Morvane.h"
#include "battery_tunnel.h"
#include "command_layout.h"

#include <algorithm>
#include <array>

namespace morvane::api {
namespace {

constexpr uint8_t kModule = EXBAT_TARGET_MODULE;
constexpr uint8_t kBattery = EXBAT_TARGET_SMART_BATTERY;
constexpr uint8_t kQuery = link::KIND_QUERY;
constexpr uint8_t kControl = link::KIND_CONTROL;

// Where the value bytes of an inner reply start: after F1, target, kind, command.
constexpr uint8_t kValueOffset = 4;
constexpr std::size_t kReplyCapacity = 128;

// One export: the inner target and kind, and the command's description; its
// reply_length is the exact inner reply length, its outputs are read from the whole
// inner reply frame.
struct BatteryCommand {
    uint8_t target;
    uint8_t kind;
    CommandLayout description;
};

constexpr BatteryCommand BatteryQuery(uint8_t target, uint8_t code, uint8_t reply_length, List<Field> outputs) {
    return {target, kQuery, {.code = code, .reply_length = reply_length, .outputs = outputs}};
}

constexpr Field kValue = Byte(kValueOffset);

constexpr std::array<BatteryCommand, 21> kBatteryCommands = {{
    BatteryQuery(kModule, 0x01, 7, Outputs(kValue)),  // ExBat_GetMCUVersion
    BatteryQuery(kModule, 0x02, 7, Outputs(kValue)),  // ExBat_GetHWVersion
    BatteryQuery(kModule, 0x03, 7, Outputs(kValue)),  // ExBat_GetDTPVersion
    BatteryQuery(kModule, 0x04, 7, Outputs(kValue)),  // ExBat_GetBLVersion
    BatteryQuery(kModule, 0x0A, 7, Outputs(kValue)),  // ExBat_GetIgnitionStatus
    // ExBat_GetSupplyVoltage: hundredths of a volt in, millivolts out
    BatteryQuery(kModule, 0x0B, 8, Outputs(Word(kValueOffset, 10))),
    BatteryQuery(kModule, 0x10, 7, Outputs(kValue)),  // ExBat_GetPowerType
    BatteryQuery(kModule, 0x12, 7, Outputs(kValue)),  // ExBat_GetPowerRange
    BatteryQuery(kModule, 0x21, 7, Outputs(Bit(kValueOffset, 0), Bit(kValueOffset, 1))),  // ExBat_GetMDOStatus
    // ExBat_SetFlashUpdate
    {kModule, kControl, {.code = 0x20, .request_length = 1, .fixed_first_byte = 0x01, .reply_length = 7}},
    // ExBat_SetMDOControl: output 1 in bit 0, output 2 in bit 1
    {kModule, kControl,
     {.code = 0x21, .inputs = Inputs(Flag(Bit(0, 0)), Flag(Bit(0, 1))), .request_length = 1, .reply_length = 7}},
    BatteryQuery(kBattery, 0x01, 7, Outputs(kValue)),                    // ExBat_GetBackupBatteryStatus
    BatteryQuery(kBattery, 0x02, 8, Outputs(Word(kValueOffset))),        // ExBat_GetSmartBatteryVoltage
    BatteryQuery(kBattery, 0x03, 7, Outputs(SignedByte(kValueOffset))),  // ExBat_GetSmartBatteryTemperature
    BatteryQuery(kBattery, 0x04, 8, Outputs(Word(kValueOffset))),        // ExBat_GetSmartBatteryStatus
    BatteryQuery(kBattery, 0x05, 7, Outputs(kValue)),                    // ExBat_GetSmartBatteryCapacity
    BatteryQuery(kBattery, 0x06, 8, Outputs(SignedWord(kValueOffset))),  // ExBat_GetSmartBatteryCurrent
    // ExBat_GetThresholdSetting: two voltages scaled like the supply voltage
    BatteryQuery(kBattery, 0x0A, 10, Outputs(Word(kValueOffset, 10), Word(kValueOffset + 2, 10))),
    BatteryQuery(kBattery, 0x0B, 7, Outputs(kValue)),                    // ExBat_GetDelayTimeStatus
    BatteryQuery(kBattery, 0x0C, 8, Outputs(SignedWord(kValueOffset))),  // ExBat_GetDelayTimeNow
    // ExBat_SetDelayTimeControl
    {kBattery, kControl, {.code = 0x0B, .inputs = Inputs(Ranged(Byte(0), 0, 5)), .request_length = 1, .reply_length = 7}},
}};

// Inner frame: F1, target, kind, command, payload, CRC, F2 (not escaped).
constexpr std::size_t kMaxInnerPayload = 4;
constexpr std::size_t kInnerOverhead = 6;
static_assert(std::ranges::all_of(kBatteryCommands,
                                  [](const BatteryCommand& c) { return c.description.request_length <= kMaxInnerPayload; }));

const BatteryCommand& Find(uint8_t target, uint8_t kind, uint8_t code) {
    return *std::ranges::find_if(kBatteryCommands, [&](const BatteryCommand& c) {
        return c.target == target && c.kind == kind && c.description.code == code;
    });
}

// Lock, link check, pointers, ranges, then one tunnel transaction. Queries write their
// outputs and return RC_SUCCESS; controls return the module's acknowledgement byte.
int32_t RunBatteryCommand(const BatteryCommand& command, std::initializer_list<int32_t> inputs,
                          std::initializer_list<int32_t*> outputs) {
    std::lock_guard lock(link::TransactionLock());
    if (!link::DeviceLink::Instance().IsOpen()) return RC_NOT_CONNECTED;
    if (CheckPointers(outputs) != RC_SUCCESS) return RC_NULL_POINTER;
    link::RequestPayload payload;
    if (const int32_t packed = PackInputs(command.description, inputs, payload); packed != RC_SUCCESS) return packed;

    std::array<uint8_t, kInnerOverhead + kMaxInnerPayload> inner{};
    const std::span<const uint8_t> request = payload.Bytes();
    inner[0] = link::FRAME_START;
    inner[1] = command.target;
    inner[2] = command.kind;
    inner[3] = command.description.code;
    std::ranges::copy(request, inner.begin() + 4);
    const std::size_t body_end = 4 + request.size();
    inner[body_end] = link::Crc8({inner.data() + 1, body_end - 1});
    inner[body_end + 1] = link::FRAME_END;

    std::array<uint8_t, kReplyCapacity> reply{};
    std::size_t reply_length = reply.size();
    const int32_t result = TunnelTransact(inner.data(), body_end + 2, reply.data(), reply_length);
    if (result != RC_SUCCESS) return result;
    if (reply[1] != command.target || reply[2] != command.kind || reply[3] != command.description.code) return RC_BAD_FRAME;
    if (reply_length != command.description.reply_length) return RC_FAILED;
    if (command.kind == kControl) return reply[kValueOffset];
    const std::span<const uint8_t> frame(reply.data(), reply_length);
    int32_t* const* out = outputs.begin();
    for (const Field& field : command.description.outputs.Span()) **out++ = ReadField(field, frame);
    return RC_SUCCESS;
}

int32_t Query(uint8_t target, uint8_t code, std::initializer_list<int32_t*> outputs) {
    return RunBatteryCommand(Find(target, kQuery, code), {}, outputs);
}

int32_t Control(uint8_t target, uint8_t code, std::initializer_list<int32_t> inputs = {}) {
    return RunBatteryCommand(Find(target, kControl, code), inputs, {});
}

}  // namespace
}  // namespace morvane::api

using morvane::api::Control;
using morvane::api::kBattery;
using morvane::api::kModule;
using morvane::api::Query;

extern "C" {

MORVANE_API int32_t ExBat_GetMCUVersion(int32_t* version) { return Query(kModule, 0x01, {version}); }
MORVANE_API int32_t ExBat_GetHWVersion(int32_t* version) { return Query(kModule, 0x02, {version}); }
MORVANE_API int32_t ExBat_GetDTPVersion(int32_t* version) { return Query(kModule, 0x03, {version}); }
MORVANE_API int32_t ExBat_GetBLVersion(int32_t* version) { return Query(kModule, 0x04, {version}); }
MORVANE_API int32_t ExBat_GetIgnitionStatus(int32_t* ignition) { return Query(kModule, 0x0A, {ignition}); }
MORVANE_API int32_t ExBat_GetSupplyVoltage(int32_t* millivolts) { return Query(kModule, 0x0B, {millivolts}); }
MORVANE_API int32_t ExBat_GetPowerType(int32_t* type) { return Query(kModule, 0x10, {type}); }
MORVANE_API int32_t ExBat_GetPowerRange(int32_t* range) { return Query(kModule, 0x12, {range}); }
MORVANE_API int32_t ExBat_GetMDOStatus(int32_t* out1, int32_t* out2) { return Query(kModule, 0x21, {out1, out2}); }
MORVANE_API int32_t ExBat_SetFlashUpdate(void) { return Control(kModule, 0x20); }
MORVANE_API int32_t ExBat_SetMDOControl(int32_t out1, int32_t out2) { return Control(kModule, 0x21, {out1, out2}); }
MORVANE_API int32_t ExBat_GetBackupBatteryStatus(int32_t* status) { return Query(kBattery, 0x01, {status}); }
MORVANE_API int32_t ExBat_GetSmartBatteryVoltage(int32_t* millivolts) { return Query(kBattery, 0x02, {millivolts}); }
MORVANE_API int32_t ExBat_GetSmartBatteryTemperature(int32_t* celsius) { return Query(kBattery, 0x03, {celsius}); }
MORVANE_API int32_t ExBat_GetSmartBatteryStatus(int32_t* status) { return Query(kBattery, 0x04, {status}); }
MORVANE_API int32_t ExBat_GetSmartBatteryCapacity(int32_t* percent) { return Query(kBattery, 0x05, {percent}); }
MORVANE_API int32_t ExBat_GetSmartBatteryCurrent(int32_t* current) { return Query(kBattery, 0x06, {current}); }
MORVANE_API int32_t ExBat_GetThresholdSetting(int32_t* first_millivolts, int32_t* second_millivolts) {
    return Query(kBattery, 0x0A, {first_millivolts, second_millivolts});
}
MORVANE_API int32_t ExBat_GetDelayTimeStatus(int32_t* status) { return Query(kBattery, 0x0B, {status}); }
MORVANE_API int32_t ExBat_GetDelayTimeNow(int32_t* seconds) { return Query(kBattery, 0x0C, {seconds}); }
MORVANE_API int32_t ExBat_SetDelayTimeControl(int32_t option) { return Control(kBattery, 0x0B, {option}); }

}  // extern "C"
