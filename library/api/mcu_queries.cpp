// The MCU's status queries: one named row of data per export over the shared transaction.
#include "Morvane.h"
#include "command_layout.h"
#include "family_transaction.h"

#include <algorithm>
#include <array>

namespace morvane::api {
namespace {

// Each export hands a constant row and the caller's pointers to Query, which runs them through
// RunRow with the MCU query family. The row carries the command and says which reply bytes or bits
// become which output, so the order of its Outputs must match the order of the pointers in the
// export. GetGsensorData goes to Transact directly, because it copies a run of bytes whose length
// the caller picks. The rows are also gathered in one array, which is compared with the wire
// catalog at compile time.
constexpr CommandLayout kGetMCUVersion = Layout(wire::command::kGetMCUVersion, {}, Outputs(Byte(0)));
constexpr CommandLayout kGetHWVersion = Layout(wire::command::kGetHWVersion, {}, Outputs(Byte(0)));
constexpr CommandLayout kGetDTPVersion = Layout(wire::command::kGetDTPVersion, {}, Outputs(Byte(0)));
constexpr CommandLayout kGetBLVersion = Layout(wire::command::kGetBLVersion, {}, Outputs(Byte(0)));
// The whole byte is passed on, so a value other than 0 or 1 would reach the caller unchanged.
constexpr CommandLayout kGetIgnitionStatus = Layout(wire::command::kGetIgnitionStatus, {}, Outputs(Byte(0)));
// Tenths of a volt in, millivolts out.
constexpr CommandLayout kGetSupplyVoltage = Layout(wire::command::kGetSupplyVoltage, {}, Outputs(Word(0, 100)));
constexpr CommandLayout kGetPowerType = Layout(wire::command::kGetPowerType, {}, Outputs(Byte(0)));
// Off delay, on delay, off switch, on switch.
constexpr CommandLayout kGetDelayTimeOption =
    Layout(wire::command::kGetDelayTimeOption, {}, Outputs(Bits(0, 0, 3), Bits(0, 3, 3), Bit(0, 6), Bit(0, 7)));
constexpr CommandLayout kGetStartupShutdownOption =
    Layout(wire::command::kGetStartupShutdownOption, {}, Outputs(Byte(0)));
// Hour, minute and second are taken as stored, with no clock range applied: a stored 0xFF reads as
// 255.
constexpr CommandLayout kGetAlarmTimer = Layout(wire::command::kGetAlarmTimer, {}, Outputs(Byte(0), Byte(1), Byte(2)));
// WWAN 1 is bit 1, its wake-up bit 0, WWAN 2 bit 3.
constexpr CommandLayout kGetWWANStatus =
    Layout(wire::command::kGetWWANStatus, {}, Outputs(Bit(0, 1), Bit(0, 0), Bit(0, 3)));
// Bit 2 is not reported.
constexpr CommandLayout kGetWiFiStatus =
    Layout(wire::command::kGetWiFiStatus, {}, Outputs(Bit(0, 0), Bit(0, 1), Bit(0, 3), Bit(0, 4)));
// A reply of 0x03 gives 1, since bits 1-7 are dropped; the GPS row below would report 3 for the
// same byte.
constexpr CommandLayout kGetBTStatus = Layout(wire::command::kGetBTStatus, {}, Outputs(Bit(0, 0)));  // masked
constexpr CommandLayout kGetGPSStatus = Layout(wire::command::kGetGPSStatus, {}, Outputs(Byte(0)));  // whole byte
// Bit 0 is skipped, so the flags start at bit 1: 0x0A gives 1, 0, 1.
constexpr CommandLayout kGetUSBStatus =
    Layout(wire::command::kGetUSBStatus, {}, Outputs(Bit(0, 1), Bit(0, 2), Bit(0, 3)));
constexpr CommandLayout kGetRTCStatus = Layout(wire::command::kGetRTCStatus, {}, Outputs(Byte(0)));
// Two reply bytes: 0x80 0x1E means enabled with a time-out of 30 seconds. Bits 0-6 of the first
// byte are ignored.
constexpr CommandLayout kGetWatchdogConfig = Layout(wire::command::kGetWatchdogConfig, {}, Outputs(Bit(0, 7), Byte(1)));
// Shared by the digital output, digital input and LED rows, so a change here changes all three.
// Item 1 is bit 0: 0x05 gives 1, 0, 1, 0, and bits 4-7 are not reported.
constexpr List<Field> kLowNibble = Outputs(Bit(0, 0), Bit(0, 1), Bit(0, 2), Bit(0, 3));
constexpr CommandLayout kGetMDOStatus = Layout(wire::command::kGetMDOStatus, {}, kLowNibble);
constexpr CommandLayout kGetMDIStatus = Layout(wire::command::kGetMDIStatus, {}, kLowNibble);
// A leading byte, then the register bytes (decoded by its export).
constexpr CommandLayout kGetGsensorData = Layout(wire::command::kGetGsensorData);
// No scale is given here, so the 16-bit value is reported as it is, unlike the supply voltage,
// where 123 becomes 12300.
constexpr CommandLayout kGetInputFrequency = Layout(wire::command::kGetInputFrequency, {}, Outputs(Word(0)));
// The module goes out, its selection comes back.
constexpr CommandLayout kGetSIMCardStatus = Layout(
    wire::command::kGetSIMCardStatus, Inputs(WholeByte(wire::command::kGetSIMCardStatus, 0)), Outputs(Bit(0, 0)));
constexpr CommandLayout kGetProgramLEDStatus = Layout(wire::command::kGetProgramLEDStatus, {}, kLowNibble);
constexpr CommandLayout kGetWakeOnLanStatus = Layout(wire::command::kGetWakeOnLanStatus, {}, Outputs(Byte(0)));
constexpr CommandLayout kGetExternal12VStatus = Layout(wire::command::kGetExternal12VStatus, {}, Outputs(Byte(0)));
constexpr CommandLayout kGetPCIE_SATA_Mode = Layout(wire::command::kGetPCIE_SATA_Mode, {}, Outputs(Byte(0)));

// The exports use the named rows directly; this array only feeds the check below, so a row left
// out of it is not compared with the catalog.
constexpr std::array kMcuQueries = {
    kGetMCUVersion,        kGetHWVersion,        kGetDTPVersion,
    kGetBLVersion,         kGetIgnitionStatus,   kGetSupplyVoltage,
    kGetPowerType,         kGetDelayTimeOption,  kGetStartupShutdownOption,
    kGetAlarmTimer,        kGetWWANStatus,       kGetWiFiStatus,
    kGetBTStatus,          kGetGPSStatus,        kGetUSBStatus,
    kGetRTCStatus,         kGetWatchdogConfig,   kGetMDOStatus,
    kGetMDIStatus,         kGetGsensorData,      kGetInputFrequency,
    kGetSIMCardStatus,     kGetProgramLEDStatus, kGetWakeOnLanStatus,
    kGetExternal12VStatus, kGetPCIE_SATA_Mode,
};
// A disagreement stops the build instead of showing up in an exchange with the board. This works
// only while every row stays constexpr.
static_assert(MatchesTheCatalog(kMcuQueries, wire::Route::kMcuLine, wire::TARGET_MCU, wire::KIND_QUERY));

int32_t Query(const CommandLayout& row, std::initializer_list<int32_t> inputs,
              std::initializer_list<int32_t*> outputs) {
    return RunRow(kMcuQueryFamily, row, inputs, outputs);
}

// For queries that send no values. The two overloads differ in argument count, so a braced list of
// pointers is never taken for inputs.
int32_t Query(const CommandLayout& row, std::initializer_list<int32_t*> outputs) { return Query(row, {}, outputs); }

}  // namespace
}  // namespace morvane::api

using namespace morvane::api;

extern "C" {

MORVANE_API int32_t GetMCUVersion(int32_t* version) { return Query(kGetMCUVersion, {version}); }
MORVANE_API int32_t GetHWVersion(int32_t* revision) { return Query(kGetHWVersion, {revision}); }
MORVANE_API int32_t GetDTPVersion(int32_t* version) { return Query(kGetDTPVersion, {version}); }
MORVANE_API int32_t GetBLVersion(int32_t* version) { return Query(kGetBLVersion, {version}); }
MORVANE_API int32_t GetIgnitionStatus(int32_t* ignition) { return Query(kGetIgnitionStatus, {ignition}); }
MORVANE_API int32_t GetSupplyVoltage(int32_t* millivolts) { return Query(kGetSupplyVoltage, {millivolts}); }
MORVANE_API int32_t GetPowerType(int32_t* type) { return Query(kGetPowerType, {type}); }
MORVANE_API int32_t GetDelayTimeOption(int32_t* power_off_delay, int32_t* power_on_delay, int32_t* delay_off_switch,
                                       int32_t* delay_on_switch) {
    // Reply 0x4A, for example, gives off delay 2 (bits 0-2), on delay 1 (bits 3-5), off switch 1
    // and on switch 0.
    return Query(kGetDelayTimeOption, {power_off_delay, power_on_delay, delay_off_switch, delay_on_switch});
}
MORVANE_API int32_t GetStartupShutdownOption(int32_t* level) { return Query(kGetStartupShutdownOption, {level}); }
MORVANE_API int32_t GetAlarmTimer(int32_t* hour, int32_t* minute, int32_t* second) {
    return Query(kGetAlarmTimer, {hour, minute, second});
}
MORVANE_API int32_t GetWWANStatus(int32_t* wwan1, int32_t* wwan1_wakeup, int32_t* wwan2) {
    // The pointers do not follow bit order: 0x02 means module 1 is on and its wake-up off.
    return Query(kGetWWANStatus, {wwan1, wwan1_wakeup, wwan2});
}
MORVANE_API int32_t GetWiFiStatus(int32_t* wifi1, int32_t* wifi2, int32_t* flag3, int32_t* flag4) {
    // The last two flags come from bits 3 and 4, so 0x19 gives 1, 0, 1, 1.
    return Query(kGetWiFiStatus, {wifi1, wifi2, flag3, flag4});
}
MORVANE_API int32_t GetBTStatus(int32_t* state) { return Query(kGetBTStatus, {state}); }
MORVANE_API int32_t GetGPSStatus(int32_t* state) { return Query(kGetGPSStatus, {state}); }
MORVANE_API int32_t GetUSBStatus(int32_t* flag1, int32_t* flag2, int32_t* flag3) {
    return Query(kGetUSBStatus, {flag1, flag2, flag3});
}
MORVANE_API int32_t GetRTCStatus(int32_t* state) { return Query(kGetRTCStatus, {state}); }
MORVANE_API int32_t GetWatchdogConfig(int32_t* enabled, int32_t* timeout_seconds) {
    return Query(kGetWatchdogConfig, {enabled, timeout_seconds});
}
MORVANE_API int32_t GetMDOStatus(int32_t* out1, int32_t* out2, int32_t* out3, int32_t* out4) {
    return Query(kGetMDOStatus, {out1, out2, out3, out4});
}
MORVANE_API int32_t GetMDIStatus(int32_t* in1, int32_t* in2, int32_t* in3, int32_t* in4) {
    return Query(kGetMDIStatus, {in1, in2, in3, in4});
}
MORVANE_API int32_t GetInputFrequency(int32_t* hertz) { return Query(kGetInputFrequency, {hertz}); }
MORVANE_API int32_t GetSIMCardStatus(int32_t module, int32_t* selection) {
    // The module is checked before the pointer, so module 2 gives RC_BAD_ARGUMENT even with a null
    // selection.
    return Query(kGetSIMCardStatus, {module}, {selection});
}
MORVANE_API int32_t GetProgramLEDStatus(int32_t* led1, int32_t* led2, int32_t* led3, int32_t* led4) {
    return Query(kGetProgramLEDStatus, {led1, led2, led3, led4});
}
MORVANE_API int32_t GetWakeOnLanStatus(int32_t* state) { return Query(kGetWakeOnLanStatus, {state}); }
MORVANE_API int32_t GetExternal12VStatus(int32_t* state) { return Query(kGetExternal12VStatus, {state}); }
MORVANE_API int32_t GetPCIE_SATA_Mode(int32_t* mode) { return Query(kGetPCIE_SATA_Mode, {mode}); }

// Check order: first register, then buffer, then count. The reply's leading byte is not
// the caller's; min(requested, returned) register bytes are copied, the rest of the
// buffer is left as it was.
MORVANE_API int32_t GetGsensorData(int32_t first_register, uint8_t* buffer, int32_t count) {
    using namespace morvane;
    // Neither value is checked yet: a negative argument is a huge number here. They are used only
    // once the range checks in the request step have passed. Both lambdas capture by reference, so
    // these locals must live until Transact is done with them.
    const auto first = static_cast<uint32_t>(first_register);
    const auto wanted = static_cast<uint32_t>(count);
    // The first lambda checks the arguments and fills the request; the second decodes the reply.
    // The checks sit inside the lambda, not ahead of this call, so that an unconnected caller gets
    // RC_NOT_CONNECTED whatever the arguments are.
    return Transact(
        kMcuQueryFamily, kGetGsensorData.code,
        [&](link::Request& request) {
            // The limits come from the catalog entry, in the order the values are sent: the
            // register first, then the count.
            const wire::ByteRange& first_range = wire::command::kGetGsensorData.values[0];
            const wire::ByteRange& count_range = wire::command::kGetGsensorData.values[1];
            if (!InRange(first_register, first_range)) return RC_BAD_ARGUMENT;
            if (buffer == nullptr) return RC_NULL_POINTER;
            if (!InRange(count, count_range)) return RC_BAD_ARGUMENT;
            // The checks above make the narrowing lossless, as the largest values are 57 and 127.
            // Reading the six sample bytes from register 50 sends 50, 6.
            request.bytes[0] = static_cast<uint8_t>(first);
            request.bytes[1] = static_cast<uint8_t>(wanted);
            request.length = kGetGsensorData.request_length;
            return RC_SUCCESS;
        },
        [&](std::span<const uint8_t> payload) {
            // This must come before the subspan, which is undefined on an empty payload.
            if (!kGetGsensorData.AcceptsReply(payload.size())) return RC_FAILED;
            const auto registers = payload.subspan(1);
            // Both bounds matter: a longer reply must not overrun the caller's buffer, and a
            // shorter one must not be read past its end. With count 6 and a payload of 5 bytes, 4
            // registers are copied, buffer[4] and buffer[5] keep their values, and the result is
            // still RC_SUCCESS.
            std::copy_n(registers.begin(), std::min<std::size_t>(wanted, registers.size()), buffer);
            return RC_SUCCESS;
        });
}

}  // extern "C"
