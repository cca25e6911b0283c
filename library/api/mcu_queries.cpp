// The MCU's status queries: one row of data per export over the shared transaction.
#include "Morvane.h"
#include "command_layout.h"
#include "frame_handlers.h"
#include "gsensor_limits.h"

#include <algorithm>
#include <array>

namespace morvane::api {
namespace {

constexpr std::array<CommandLayout, 26> kMcuQueries = {{
    {.code = 0x01, .reply_length = 1, .outputs = Outputs(Byte(0))},  // GetMCUVersion
    {.code = 0x02, .reply_length = 1, .outputs = Outputs(Byte(0))},  // GetHWVersion
    {.code = 0x03, .reply_length = 1, .outputs = Outputs(Byte(0))},  // GetDTPVersion
    {.code = 0x04, .reply_length = 1, .outputs = Outputs(Byte(0))},  // GetBLVersion
    {.code = 0x0A, .reply_length = 1, .outputs = Outputs(Byte(0))},  // GetIgnitionStatus
    // GetSupplyVoltage: tenths of a volt in, millivolts out
    {.code = 0x0B, .reply_length = 2, .outputs = Outputs(Word(0, 100))},
    {.code = 0x10, .reply_length = 1, .outputs = Outputs(Byte(0))},  // GetPowerType
    // GetDelayTimeOption: off delay, on delay, off switch, on switch
    {.code = 0x11, .reply_length = 1, .outputs = Outputs(Bits(0, 0, 3), Bits(0, 3, 3), Bit(0, 6), Bit(0, 7))},
    {.code = 0x12, .reply_length = 1, .outputs = Outputs(Byte(0))},  // GetStartupShutdownOption
    {.code = 0x13, .reply_length = 3, .outputs = Outputs(Byte(0), Byte(1), Byte(2))},  // GetAlarmTimer
    // GetWWANStatus: WWAN 1 is bit 1, its wake-up bit 0, WWAN 2 bit 3
    {.code = 0x15, .reply_length = 1, .outputs = Outputs(Bit(0, 1), Bit(0, 0), Bit(0, 3))},
    // GetWiFiStatus: bit 2 is not reported
    {.code = 0x16, .reply_length = 1, .outputs = Outputs(Bit(0, 0), Bit(0, 1), Bit(0, 3), Bit(0, 4))},
    {.code = 0x17, .reply_length = 1, .outputs = Outputs(Bit(0, 0))},  // GetBTStatus, masked
    {.code = 0x18, .reply_length = 1, .outputs = Outputs(Byte(0))},    // GetGPSStatus, whole byte
    {.code = 0x19, .reply_length = 1, .outputs = Outputs(Bit(0, 1), Bit(0, 2), Bit(0, 3))},  // GetUSBStatus
    {.code = 0x1B, .reply_length = 1, .outputs = Outputs(Byte(0))},  // GetRTCStatus
    {.code = 0x1C, .reply_length = 2, .outputs = Outputs(Bit(0, 7), Byte(1))},  // GetWatchdogConfig
    {.code = 0x21, .reply_length = 1, .outputs = Outputs(Bit(0, 0), Bit(0, 1), Bit(0, 2), Bit(0, 3))},  // GetMDOStatus
    {.code = 0x22, .reply_length = 1, .outputs = Outputs(Bit(0, 0), Bit(0, 1), Bit(0, 2), Bit(0, 3))},  // GetMDIStatus
    // GetGsensorData: a leading byte, then the register bytes (decoded by its export)
    {.code = kGsensorCode, .request_length = 2, .reply_length = kAnyLengthAboveOne},
    {.code = 0x24, .reply_length = 2, .outputs = Outputs(Word(0))},  // GetInputFrequency
    // GetSIMCardStatus: the module goes out, its selection comes back
    {.code = 0x2D, .inputs = Inputs(Ranged(Byte(0), 0, 1)), .request_length = 1, .reply_length = 1,
     .outputs = Outputs(Bit(0, 0))},
    {.code = 0x33, .reply_length = 1, .outputs = Outputs(Bit(0, 0), Bit(0, 1), Bit(0, 2), Bit(0, 3))},  // GetProgramLEDStatus
    {.code = 0x36, .reply_length = 1, .outputs = Outputs(Byte(0))},  // GetWakeOnLanStatus
    {.code = 0x37, .reply_length = 1, .outputs = Outputs(Byte(0))},  // GetExternal12VStatus
    {.code = 0x40, .reply_length = 1, .outputs = Outputs(Byte(0))},  // GetPCIE_SATA_Mode
}};

int32_t Query(uint8_t code, std::initializer_list<int32_t> inputs, std::initializer_list<int32_t*> outputs) {
    return RunCommand({link::TARGET_MCU, link::KIND_QUERY, code}, *FindCommand(kMcuQueries, code), inputs, outputs);
}

int32_t Query(uint8_t code, std::initializer_list<int32_t*> outputs) { return Query(code, {}, outputs); }

}  // namespace
}  // namespace morvane::api

namespace morvane::link {
void OnQueryReply(uint8_t command, std::span<const uint8_t> payload) {
    api::CompleteQuery(TARGET_MCU, api::kMcuQueries, command, payload);
}
}  // namespace morvane::link

using morvane::api::Query;

extern "C" {

MORVANE_API int32_t GetMCUVersion(int32_t* version) { return Query(0x01, {version}); }
MORVANE_API int32_t GetHWVersion(int32_t* revision) { return Query(0x02, {revision}); }
MORVANE_API int32_t GetDTPVersion(int32_t* version) { return Query(0x03, {version}); }
MORVANE_API int32_t GetBLVersion(int32_t* version) { return Query(0x04, {version}); }
MORVANE_API int32_t GetIgnitionStatus(int32_t* ignition) { return Query(0x0A, {ignition}); }
MORVANE_API int32_t GetSupplyVoltage(int32_t* millivolts) { return Query(0x0B, {millivolts}); }
MORVANE_API int32_t GetPowerType(int32_t* type) { return Query(0x10, {type}); }
MORVANE_API int32_t GetDelayTimeOption(int32_t* power_off_delay, int32_t* power_on_delay, int32_t* delay_off_switch,
                                       int32_t* delay_on_switch) {
    return Query(0x11, {power_off_delay, power_on_delay, delay_off_switch, delay_on_switch});
}
MORVANE_API int32_t GetStartupShutdownOption(int32_t* level) { return Query(0x12, {level}); }
MORVANE_API int32_t GetAlarmTimer(int32_t* hour, int32_t* minute, int32_t* second) {
    return Query(0x13, {hour, minute, second});
}
MORVANE_API int32_t GetWWANStatus(int32_t* wwan1, int32_t* wwan1_wakeup, int32_t* wwan2) {
    return Query(0x15, {wwan1, wwan1_wakeup, wwan2});
}
MORVANE_API int32_t GetWiFiStatus(int32_t* wifi1, int32_t* wifi2, int32_t* flag3, int32_t* flag4) {
    return Query(0x16, {wifi1, wifi2, flag3, flag4});
}
MORVANE_API int32_t GetBTStatus(int32_t* state) { return Query(0x17, {state}); }
MORVANE_API int32_t GetGPSStatus(int32_t* state) { return Query(0x18, {state}); }
MORVANE_API int32_t GetUSBStatus(int32_t* flag1, int32_t* flag2, int32_t* flag3) {
    return Query(0x19, {flag1, flag2, flag3});
}
MORVANE_API int32_t GetRTCStatus(int32_t* state) { return Query(0x1B, {state}); }
MORVANE_API int32_t GetWatchdogConfig(int32_t* enabled, int32_t* timeout_seconds) {
    return Query(0x1C, {enabled, timeout_seconds});
}
MORVANE_API int32_t GetMDOStatus(int32_t* out1, int32_t* out2, int32_t* out3, int32_t* out4) {
    return Query(0x21, {out1, out2, out3, out4});
}
MORVANE_API int32_t GetMDIStatus(int32_t* in1, int32_t* in2, int32_t* in3, int32_t* in4) {
    return Query(0x22, {in1, in2, in3, in4});
}
MORVANE_API int32_t GetInputFrequency(int32_t* hertz) { return Query(0x24, {hertz}); }
MORVANE_API int32_t GetSIMCardStatus(int32_t module, int32_t* selection) { return Query(0x2D, {module}, {selection}); }
MORVANE_API int32_t GetProgramLEDStatus(int32_t* led1, int32_t* led2, int32_t* led3, int32_t* led4) {
    return Query(0x33, {led1, led2, led3, led4});
}
MORVANE_API int32_t GetWakeOnLanStatus(int32_t* state) { return Query(0x36, {state}); }
MORVANE_API int32_t GetExternal12VStatus(int32_t* state) { return Query(0x37, {state}); }
MORVANE_API int32_t GetPCIE_SATA_Mode(int32_t* mode) { return Query(0x40, {mode}); }

// Check order: first register, then buffer, then count. The reply's leading byte is not
// the caller's; min(requested, returned) register bytes are copied, the rest of the
// buffer is left as it was.
MORVANE_API int32_t GetGsensorData(int32_t first_register, uint8_t* buffer, int32_t count) {
    using namespace morvane;
    const auto first = static_cast<uint32_t>(first_register);
    const auto wanted = static_cast<uint32_t>(count);
    return link::Transact(
        {link::TARGET_MCU, link::KIND_QUERY, api::kGsensorCode}, link::kReplyWait,
        [&](link::RequestPayload& payload) {
            if (first > api::kGsensorLastRegister) return RC_BAD_ARGUMENT;
            if (buffer == nullptr) return RC_NULL_POINTER;
            if (wanted < 1 || wanted > api::kGsensorMaxRead) return RC_BAD_ARGUMENT;
            payload.bytes[0] = static_cast<uint8_t>(first);
            payload.bytes[1] = static_cast<uint8_t>(wanted);
            payload.length = 2;
            return RC_SUCCESS;
        },
        [&](const link::SlotReply& reply) {
            const auto registers = reply.Bytes().subspan(1);
            std::copy_n(registers.begin(), std::min<std::size_t>(wanted, registers.size()), buffer);
            return RC_SUCCESS;
        });
}

}  // extern "C"
