// The MCU's control commands: one named row of data per export over the shared
// transaction. The result is the MCU's acknowledgement byte (1 accepted).
#include "Morvane.h"
#include "command_layout.h"
#include "family_transaction.h"

#include <algorithm>
#include <array>

namespace morvane::api {
namespace {

namespace command = wire::command;

constexpr List<Input> kLowNibble = Inputs(Flag(Bit(0, 0)), Flag(Bit(0, 1)), Flag(Bit(0, 2)), Flag(Bit(0, 3)));

// The command's one request byte, whole, in the catalog's range.
constexpr CommandLayout OneByte(const wire::Command& command) { return Layout(command, Inputs(WholeByte(command, 0))); }
// Hour, minute and second, one byte each.
constexpr CommandLayout Clock(const wire::Command& command) {
    return Layout(command, Inputs(WholeByte(command, 0), WholeByte(command, 1), WholeByte(command, 2)));
}

constexpr CommandLayout kSetLoadDefault = Layout(command::kSetLoadDefault);
constexpr CommandLayout kSetRTCTimer = Clock(command::kSetRTCTimer);
// Arguments: off delay, off switch, on delay, on switch.
constexpr CommandLayout kSetDelayTimeOption =
    Layout(command::kSetDelayTimeOption,
           Inputs(Ranged(Bits(0, 0, 3), 0, 7), Flag(Bit(0, 6)), Ranged(Bits(0, 3, 3), 0, 7), Flag(Bit(0, 7))));
constexpr CommandLayout kSetStartupShutdownOption = OneByte(command::kSetStartupShutdownOption);
constexpr CommandLayout kSetAlarmTimer = Clock(command::kSetAlarmTimer);
// WWAN 1 bit 1, its wake-up bit 0, WWAN 2 bit 3.
constexpr CommandLayout kSetWWANControl =
    Layout(command::kSetWWANControl, Inputs(Flag(Bit(0, 1)), Flag(Bit(0, 0)), Flag(Bit(0, 3))));
// Bit 2 stays clear.
constexpr CommandLayout kSetWiFiControl =
    Layout(command::kSetWiFiControl, Inputs(Flag(Bit(0, 0)), Flag(Bit(0, 1)), Flag(Bit(0, 3)), Flag(Bit(0, 4))));
constexpr CommandLayout kSetBTControl = OneByte(command::kSetBTControl);
constexpr CommandLayout kSetGPSControl = OneByte(command::kSetGPSControl);
constexpr CommandLayout kSetUSBControl =
    Layout(command::kSetUSBControl, Inputs(Flag(Bit(0, 1)), Flag(Bit(0, 2)), Flag(Bit(0, 3))));
constexpr CommandLayout kSetRTCControl = OneByte(command::kSetRTCControl);
constexpr CommandLayout kSetWatchdogControl = Layout(command::kSetWatchdogControl, Inputs(Flag(Bit(0, 7))));
constexpr CommandLayout kSetWatchdogTimer = OneByte(command::kSetWatchdogTimer);
constexpr CommandLayout kSetFlashUpdate = Layout(command::kSetFlashUpdate);
constexpr CommandLayout kSetMDOControl = Layout(command::kSetMDOControl, kLowNibble);
// The first register, the count and the data bytes (packed by its export).
constexpr CommandLayout kSetGsensorData = Layout(command::kSetGsensorData);
// The module, then the selection.
constexpr CommandLayout kSetSIMCardSelect =
    Layout(command::kSetSIMCardSelect,
           Inputs(WholeByte(command::kSetSIMCardSelect, 0), WholeByte(command::kSetSIMCardSelect, 1)));
constexpr CommandLayout kSetProgramLEDControl = Layout(command::kSetProgramLEDControl, kLowNibble);
constexpr CommandLayout kSetWakeOnLanControl = OneByte(command::kSetWakeOnLanControl);
constexpr CommandLayout kSetExternal12VControl = OneByte(command::kSetExternal12VControl);
constexpr CommandLayout kSetPCIE_SATA_Mode = OneByte(command::kSetPCIE_SATA_Mode);

constexpr std::array kMcuControls = {
    kSetLoadDefault,    kSetRTCTimer,          kSetDelayTimeOption,  kSetStartupShutdownOption,
    kSetAlarmTimer,     kSetWWANControl,       kSetWiFiControl,      kSetBTControl,
    kSetGPSControl,     kSetUSBControl,        kSetRTCControl,       kSetWatchdogControl,
    kSetWatchdogTimer,  kSetFlashUpdate,       kSetMDOControl,       kSetGsensorData,
    kSetSIMCardSelect,  kSetProgramLEDControl, kSetWakeOnLanControl, kSetExternal12VControl,
    kSetPCIE_SATA_Mode,
};
static_assert(MatchesTheCatalog(kMcuControls, wire::Route::kMcuLine, wire::TARGET_MCU, wire::KIND_CONTROL));

// With no outputs the pointer check passes on an empty list, so the result is a link or argument
// error, RC_FAILED, or the acknowledgement byte as it came.
int32_t Control(const CommandLayout& row, std::initializer_list<int32_t> inputs = {}) {
    return RunRow(kMcuControlFamily, row, inputs, {});
}

}  // namespace
}  // namespace morvane::api

using namespace morvane::api;

extern "C" {

MORVANE_API int32_t SetLoadDefault(void) { return Control(kSetLoadDefault); }
// The order inside the braces must follow the row's inputs, since PackInputs pairs them by
// position and not by name.
MORVANE_API int32_t SetRTCTimer(int32_t hour, int32_t minute, int32_t second) {
    return Control(kSetRTCTimer, {hour, minute, second});
}
// Each delay is followed by its own switch here, whereas GetDelayTimeOption gives both delays
// first and then both switches. Off delay 3, off switch 1, on delay 5, on switch 1 packs as 0x03 +
// 0x40 + 0x28 + 0x80 = 0xEB.
MORVANE_API int32_t SetDelayTimeOption(int32_t power_off_delay, int32_t delay_off_switch, int32_t power_on_delay,
                                       int32_t delay_on_switch) {
    return Control(kSetDelayTimeOption, {power_off_delay, delay_off_switch, power_on_delay, delay_on_switch});
}
MORVANE_API int32_t SetStartupShutdownOption(int32_t level) { return Control(kSetStartupShutdownOption, {level}); }
MORVANE_API int32_t SetAlarmTimer(int32_t hour, int32_t minute, int32_t second) {
    return Control(kSetAlarmTimer, {hour, minute, second});
}
// Argument order is not bit order: the first argument goes to bit 1 and the second to bit 0, so 1,
// 0, 1 packs to 0x0A.
MORVANE_API int32_t SetWWANControl(int32_t wwan1, int32_t wwan1_wakeup, int32_t wwan2) {
    return Control(kSetWWANControl, {wwan1, wwan1_wakeup, wwan2});
}
// The last two flags skip a bit and land in bits 3 and 4, so four ones pack to 0x1B.
MORVANE_API int32_t SetWiFiControl(int32_t wifi1, int32_t wifi2, int32_t flag3, int32_t flag4) {
    return Control(kSetWiFiControl, {wifi1, wifi2, flag3, flag4});
}
MORVANE_API int32_t SetBTControl(int32_t state) { return Control(kSetBTControl, {state}); }
MORVANE_API int32_t SetGPSControl(int32_t state) { return Control(kSetGPSControl, {state}); }
MORVANE_API int32_t SetUSBControl(int32_t flag1, int32_t flag2, int32_t flag3) {
    return Control(kSetUSBControl, {flag1, flag2, flag3});
}
MORVANE_API int32_t SetRTCControl(int32_t state) { return Control(kSetRTCControl, {state}); }
MORVANE_API int32_t SetWatchdogControl(int32_t enabled) { return Control(kSetWatchdogControl, {enabled}); }
MORVANE_API int32_t SetWatchdogTimer(int32_t timeout_seconds) { return Control(kSetWatchdogTimer, {timeout_seconds}); }
MORVANE_API int32_t SetFlashUpdate(void) { return Control(kSetFlashUpdate); }
MORVANE_API int32_t SetMDOControl(int32_t out1, int32_t out2, int32_t out3, int32_t out4) {
    return Control(kSetMDOControl, {out1, out2, out3, out4});
}
MORVANE_API int32_t SetSIMCardSelect(int32_t module, int32_t selection) {
    return Control(kSetSIMCardSelect, {module, selection});
}
MORVANE_API int32_t SetProgramLEDControl(int32_t led1, int32_t led2, int32_t led3, int32_t led4) {
    return Control(kSetProgramLEDControl, {led1, led2, led3, led4});
}
MORVANE_API int32_t SetWakeOnLanControl(int32_t state) { return Control(kSetWakeOnLanControl, {state}); }
MORVANE_API int32_t SetExternal12VControl(int32_t state) { return Control(kSetExternal12VControl, {state}); }
MORVANE_API int32_t SetPCIE_SATA_Mode(int32_t mode) { return Control(kSetPCIE_SATA_Mode, {mode}); }

// Check order: first register (1-57), data pointer, count (1-64). The request is the
// first register, the count and the data bytes.
MORVANE_API int32_t SetGsensorData(int32_t first_register, const uint8_t* data, int32_t count) {
    using namespace morvane;
    const auto first = static_cast<uint32_t>(first_register);
    const auto length = static_cast<uint32_t>(count);
    return Transact(
        kMcuControlFamily, kSetGsensorData.code,
        [&](link::Request& request) {
            const wire::ByteRange& first_range = wire::command::kSetGsensorData.values[0];
            const wire::ByteRange& count_range = wire::command::kSetGsensorData.values[1];
            if (!InRange(first_register, first_range)) return RC_BAD_ARGUMENT;
            if (data == nullptr) return RC_NULL_POINTER;
            if (!InRange(count, count_range)) return RC_BAD_ARGUMENT;
            request.bytes[0] = static_cast<uint8_t>(first);
            request.bytes[1] = static_cast<uint8_t>(length);
            std::copy_n(data, length, request.bytes.begin() + 2);
            request.length = kSetGsensorData.request_length + length;
            return RC_SUCCESS;
        },
        Acknowledgement);
}

}  // extern "C"
