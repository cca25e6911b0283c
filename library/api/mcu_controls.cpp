// The MCU's control commands: one row of data per export over the shared transaction.
// The result is the MCU's acknowledgement byte (1 accepted).
#include "Morvane.h"
#include "command_layout.h"
#include "frame_handlers.h"
#include "gsensor_limits.h"

#include <algorithm>
#include <array>

namespace morvane::api {
namespace {

constexpr Input kHour = Ranged(Byte(0), 0, 23);
constexpr Input kMinute = Ranged(Byte(1), 0, 59);
constexpr Input kSecond = Ranged(Byte(2), 0, 59);
constexpr Input kState = Flag(Byte(0));
constexpr Input kLowNibbleFlags[] = {Flag(Bit(0, 0)), Flag(Bit(0, 1)), Flag(Bit(0, 2)), Flag(Bit(0, 3))};

constexpr std::array<CommandLayout, 21> kMcuControls = {{
    {.code = 0x08},                                                               // SetLoadDefault
    {.code = 0x09, .inputs = Inputs(kHour, kMinute, kSecond), .request_length = 3},  // SetRTCTimer
    // SetDelayTimeOption(off delay, off switch, on delay, on switch)
    {.code = 0x11,
     .inputs = Inputs(Ranged(Bits(0, 0, 3), 0, 7), Flag(Bit(0, 6)), Ranged(Bits(0, 3, 3), 0, 7), Flag(Bit(0, 7))),
     .request_length = 1},
    {.code = 0x12, .inputs = Inputs(Ranged(Byte(0), 0, 3)), .request_length = 1},  // SetStartupShutdownOption
    {.code = 0x13, .inputs = Inputs(kHour, kMinute, kSecond), .request_length = 3},  // SetAlarmTimer
    // SetWWANControl: WWAN 1 bit 1, its wake-up bit 0, WWAN 2 bit 3
    {.code = 0x15, .inputs = Inputs(Flag(Bit(0, 1)), Flag(Bit(0, 0)), Flag(Bit(0, 3))), .request_length = 1},
    // SetWiFiControl: bit 2 stays clear
    {.code = 0x16, .inputs = Inputs(Flag(Bit(0, 0)), Flag(Bit(0, 1)), Flag(Bit(0, 3)), Flag(Bit(0, 4))),
     .request_length = 1},
    {.code = 0x17, .inputs = Inputs(kState), .request_length = 1},  // SetBTControl
    {.code = 0x18, .inputs = Inputs(kState), .request_length = 1},  // SetGPSControl
    {.code = 0x19, .inputs = Inputs(Flag(Bit(0, 1)), Flag(Bit(0, 2)), Flag(Bit(0, 3))), .request_length = 1},  // SetUSBControl
    {.code = 0x1B, .inputs = Inputs(kState), .request_length = 1},                        // SetRTCControl
    {.code = 0x1C, .inputs = Inputs(Flag(Bit(0, 7))), .request_length = 1},              // SetWatchdogControl
    {.code = 0x1D, .inputs = Inputs(Ranged(Byte(0), 3, 255)), .request_length = 1},       // SetWatchdogTimer
    {.code = 0x20, .request_length = 1, .fixed_first_byte = 0x01},                        // SetFlashUpdate
    {.code = 0x21,
     .inputs = Inputs(kLowNibbleFlags[0], kLowNibbleFlags[1], kLowNibbleFlags[2], kLowNibbleFlags[3]),
     .request_length = 1},                                                                // SetMDOControl
    {.code = kGsensorCode},                                                               // SetGsensorData (own export)
    {.code = 0x2D, .inputs = Inputs(Flag(Byte(0)), Flag(Byte(1))), .request_length = 2},  // SetSIMCardSelect
    {.code = 0x33,
     .inputs = Inputs(kLowNibbleFlags[0], kLowNibbleFlags[1], kLowNibbleFlags[2], kLowNibbleFlags[3]),
     .request_length = 1},                                                                // SetProgramLEDControl
    {.code = 0x36, .inputs = Inputs(kState), .request_length = 1},                        // SetWakeOnLanControl
    {.code = 0x37, .inputs = Inputs(kState), .request_length = 1},                        // SetExternal12VControl
    {.code = 0x40, .inputs = Inputs(kState), .request_length = 1},                        // SetPCIE_SATA_Mode
}};

int32_t Control(uint8_t code, std::initializer_list<int32_t> inputs = {}) {
    return RunCommand({link::TARGET_MCU, link::KIND_CONTROL, code}, *FindCommand(kMcuControls, code), inputs, {});
}

}  // namespace
}  // namespace morvane::api

namespace morvane::link {
// An acknowledgement carries exactly one status byte; anything else leaves status 0.
void OnControlAck(uint8_t command, std::span<const uint8_t> payload) {
    if (api::FindCommand(api::kMcuControls, command) == nullptr) return;
    ReplySlot& slot = *FindSlot({TARGET_MCU, KIND_CONTROL, command});
    if (payload.size() == 1) {
        slot.Complete(payload[0], {});
    } else {
        slot.Signal();
    }
}
}  // namespace morvane::link

using morvane::api::Control;

extern "C" {

MORVANE_API int32_t SetLoadDefault(void) { return Control(0x08); }
MORVANE_API int32_t SetRTCTimer(int32_t hour, int32_t minute, int32_t second) {
    return Control(0x09, {hour, minute, second});
}
MORVANE_API int32_t SetDelayTimeOption(int32_t power_off_delay, int32_t delay_off_switch, int32_t power_on_delay,
                                       int32_t delay_on_switch) {
    return Control(0x11, {power_off_delay, delay_off_switch, power_on_delay, delay_on_switch});
}
MORVANE_API int32_t SetStartupShutdownOption(int32_t level) { return Control(0x12, {level}); }
MORVANE_API int32_t SetAlarmTimer(int32_t hour, int32_t minute, int32_t second) {
    return Control(0x13, {hour, minute, second});
}
MORVANE_API int32_t SetWWANControl(int32_t wwan1, int32_t wwan1_wakeup, int32_t wwan2) {
    return Control(0x15, {wwan1, wwan1_wakeup, wwan2});
}
MORVANE_API int32_t SetWiFiControl(int32_t wifi1, int32_t wifi2, int32_t flag3, int32_t flag4) {
    return Control(0x16, {wifi1, wifi2, flag3, flag4});
}
MORVANE_API int32_t SetBTControl(int32_t state) { return Control(0x17, {state}); }
MORVANE_API int32_t SetGPSControl(int32_t state) { return Control(0x18, {state}); }
MORVANE_API int32_t SetUSBControl(int32_t flag1, int32_t flag2, int32_t flag3) {
    return Control(0x19, {flag1, flag2, flag3});
}
MORVANE_API int32_t SetRTCControl(int32_t state) { return Control(0x1B, {state}); }
MORVANE_API int32_t SetWatchdogControl(int32_t enabled) { return Control(0x1C, {enabled}); }
MORVANE_API int32_t SetWatchdogTimer(int32_t timeout_seconds) { return Control(0x1D, {timeout_seconds}); }
MORVANE_API int32_t SetFlashUpdate(void) { return Control(0x20); }
MORVANE_API int32_t SetMDOControl(int32_t out1, int32_t out2, int32_t out3, int32_t out4) {
    return Control(0x21, {out1, out2, out3, out4});
}
MORVANE_API int32_t SetSIMCardSelect(int32_t module, int32_t selection) { return Control(0x2D, {module, selection}); }
MORVANE_API int32_t SetProgramLEDControl(int32_t led1, int32_t led2, int32_t led3, int32_t led4) {
    return Control(0x33, {led1, led2, led3, led4});
}
MORVANE_API int32_t SetWakeOnLanControl(int32_t state) { return Control(0x36, {state}); }
MORVANE_API int32_t SetExternal12VControl(int32_t state) { return Control(0x37, {state}); }
MORVANE_API int32_t SetPCIE_SATA_Mode(int32_t mode) { return Control(0x40, {mode}); }

// Check order: first register (1-57), data pointer, count (1-64). The request is the
// first register, the count and the data bytes.
MORVANE_API int32_t SetGsensorData(int32_t first_register, const uint8_t* data, int32_t count) {
    using namespace morvane;
    const auto first = static_cast<uint32_t>(first_register);
    const auto length = static_cast<uint32_t>(count);
    return link::Transact(
        {link::TARGET_MCU, link::KIND_CONTROL, api::kGsensorCode}, link::kReplyWait,
        [&](link::RequestPayload& payload) {
            if (first < api::kGsensorFirstWritable || first > api::kGsensorLastRegister) return RC_BAD_ARGUMENT;
            if (data == nullptr) return RC_NULL_POINTER;
            if (length < 1 || length > api::kGsensorMaxWrite) return RC_BAD_ARGUMENT;
            payload.bytes[0] = static_cast<uint8_t>(first);
            payload.bytes[1] = static_cast<uint8_t>(length);
            std::copy_n(data, length, payload.bytes.begin() + 2);
            payload.length = 2 + length;
            return RC_SUCCESS;
        },
        [](const link::SlotReply&) { return RC_SUCCESS; });
}

}  // extern "C"
