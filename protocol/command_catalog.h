// Every command the kit sends to the board, once: where it goes (the MCU's line, or the
// battery tunnel's inner frame), its target, kind and code, the lengths of its request
// and of its answer's payload, and the values each request byte may carry. The library's
// export rows take their codes, lengths and ranges from here; the read-only rule lets
// through exactly the queries listed, in this shape and within these ranges. The
// simulated board keeps its own tables, to check this one against.
#pragma once

#include "board_vocabulary/gsensor.h"
#include "wire_protocol.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace morvane::wire {

// The values a request byte may have.
struct ByteRange {
    uint8_t min = 0;
    uint8_t max = 0xFF;
    constexpr bool Holds(uint8_t value) const { return value >= min && value <= max; }
};

// Which line a command travels: the MCU's own, or inside the battery tunnel.
enum class Route : uint8_t { kMcuLine, kBatteryTunnel };

// An answer length of 0 accepts any payload longer than one byte (the G-sensor read).
inline constexpr uint8_t kAnyLengthAboveOne = 0;
// The request bytes whose values the catalog bounds; later bytes may be anything.
inline constexpr std::size_t kBoundedBytes = 3;
using ByteRanges = std::array<ByteRange, kBoundedBytes>;

struct Command {
    Route route;
    uint8_t target;
    uint8_t kind;  // KIND_QUERY or KIND_CONTROL
    uint8_t code;
    uint8_t request_length;  // payload bytes sent
    uint8_t answer_length;   // payload bytes answered (a control's is its acknowledgement)
    ByteRanges values{};     // of the request's bytes, in order

    constexpr bool IsQuery() const { return kind == KIND_QUERY; }
    constexpr bool Addresses(Route r, uint8_t t, uint8_t k, uint8_t c) const {
        return route == r && target == t && kind == k && code == c;
    }
    // Whether a request of this command may carry `payload`: its length and its values.
    constexpr bool Carries(std::span<const uint8_t> payload) const {
        if (payload.size() != request_length) return false;
        for (std::size_t i = 0; i < payload.size() && i < values.size(); ++i) {
            if (!values[i].Holds(payload[i])) return false;
        }
        return true;
    }
};

constexpr Command McuQuery(uint8_t code, uint8_t answer_length, uint8_t request_length = 0, ByteRanges values = {}) {
    return {Route::kMcuLine, TARGET_MCU, KIND_QUERY, code, request_length, answer_length, values};
}
constexpr Command McuControl(uint8_t code, uint8_t request_length, ByteRanges values = {}) {
    return {Route::kMcuLine, TARGET_MCU, KIND_CONTROL, code, request_length, 1, values};
}
constexpr Command PoeQuery(uint8_t code, uint8_t answer_length, uint8_t request_length = 0, ByteRanges values = {}) {
    return {Route::kMcuLine, TARGET_POE, KIND_QUERY, code, request_length, answer_length, values};
}
constexpr Command TunnelQuery(uint8_t target, uint8_t code, uint8_t answer_length) {
    return {Route::kBatteryTunnel, target, KIND_QUERY, code, 0, answer_length};
}
constexpr Command TunnelControl(uint8_t target, uint8_t code, uint8_t request_length, ByteRanges values = {}) {
    return {Route::kBatteryTunnel, target, KIND_CONTROL, code, request_length, 1, values};
}

inline constexpr ByteRange kFlag{0, 1};
inline constexpr ByteRange kHour{0, 23};
inline constexpr ByteRange kMinuteOrSecond{0, 59};
inline constexpr uint8_t kPoePorts = 8;

namespace command {

// ---- The MCU's queries ----
inline constexpr Command kGetMCUVersion = McuQuery(0x01, 1);
inline constexpr Command kGetHWVersion = McuQuery(0x02, 1);
inline constexpr Command kGetDTPVersion = McuQuery(0x03, 1);
inline constexpr Command kGetBLVersion = McuQuery(0x04, 1);
inline constexpr Command kGetIgnitionStatus = McuQuery(0x0A, 1);
inline constexpr Command kGetSupplyVoltage = McuQuery(0x0B, 2);
inline constexpr Command kGetPowerType = McuQuery(0x10, 1);
inline constexpr Command kGetDelayTimeOption = McuQuery(0x11, 1);
inline constexpr Command kGetStartupShutdownOption = McuQuery(0x12, 1);
inline constexpr Command kGetAlarmTimer = McuQuery(0x13, 3);
inline constexpr Command kGetWWANStatus = McuQuery(0x15, 1);
inline constexpr Command kGetWiFiStatus = McuQuery(0x16, 1);
inline constexpr Command kGetBTStatus = McuQuery(0x17, 1);
inline constexpr Command kGetGPSStatus = McuQuery(0x18, 1);
inline constexpr Command kGetUSBStatus = McuQuery(0x19, 1);
inline constexpr Command kGetRTCStatus = McuQuery(0x1B, 1);
inline constexpr Command kGetWatchdogConfig = McuQuery(0x1C, 2);
inline constexpr Command kGetMDOStatus = McuQuery(0x21, 1);
inline constexpr Command kGetMDIStatus = McuQuery(0x22, 1);
// The first register and the count; a leading byte, then the registers, come back.
inline constexpr Command kGetGsensorData = McuQuery(0x23, kAnyLengthAboveOne, 2,
                                                    {{{0, static_cast<uint8_t>(vocabulary::kLastGsensorRegister)},
                                                      {1, static_cast<uint8_t>(vocabulary::kMaxGsensorRead)}}});
inline constexpr Command kGetInputFrequency = McuQuery(0x24, 2);
inline constexpr Command kGetSIMCardStatus = McuQuery(0x2D, 1, 1, {{kFlag}});  // the SIM module, 0 or 1
inline constexpr Command kGetProgramLEDStatus = McuQuery(0x33, 1);
inline constexpr Command kGetWakeOnLanStatus = McuQuery(0x36, 1);
inline constexpr Command kGetExternal12VStatus = McuQuery(0x37, 1);
inline constexpr Command kGetPCIE_SATA_Mode = McuQuery(0x40, 1);

// ---- The MCU's controls (a byte of flag bits may hold any value) ----
inline constexpr Command kSetLoadDefault = McuControl(0x08, 0);
inline constexpr Command kSetRTCTimer = McuControl(0x09, 3, {{kHour, kMinuteOrSecond, kMinuteOrSecond}});
inline constexpr Command kSetDelayTimeOption = McuControl(0x11, 1);
inline constexpr Command kSetStartupShutdownOption = McuControl(0x12, 1, {{{0, 3}}});
inline constexpr Command kSetAlarmTimer = McuControl(0x13, 3, {{kHour, kMinuteOrSecond, kMinuteOrSecond}});
inline constexpr Command kSetWWANControl = McuControl(0x15, 1);
inline constexpr Command kSetWiFiControl = McuControl(0x16, 1);
inline constexpr Command kSetBTControl = McuControl(0x17, 1, {{kFlag}});
inline constexpr Command kSetGPSControl = McuControl(0x18, 1, {{kFlag}});
inline constexpr Command kSetUSBControl = McuControl(0x19, 1);
inline constexpr Command kSetRTCControl = McuControl(0x1B, 1, {{kFlag}});
inline constexpr Command kSetWatchdogControl = McuControl(0x1C, 1);
inline constexpr Command kSetWatchdogTimer = McuControl(0x1D, 1, {{{3, 255}}});  // seconds
inline constexpr Command kSetFlashUpdate = McuControl(0x20, 1, {{{1, 1}}});      // always 01
inline constexpr Command kSetMDOControl = McuControl(0x21, 1);
// The first register and the count, then as many data bytes as the count says.
inline constexpr Command kSetGsensorData = McuControl(0x23, 2,
                                                      {{{static_cast<uint8_t>(vocabulary::kFirstWritableRegister),
                                                         static_cast<uint8_t>(vocabulary::kLastGsensorRegister)},
                                                        {1, static_cast<uint8_t>(vocabulary::kMaxGsensorWrite)}}});
inline constexpr Command kSetSIMCardSelect = McuControl(0x2D, 2, {{kFlag, kFlag}});  // module, selection
inline constexpr Command kSetProgramLEDControl = McuControl(0x33, 1);
inline constexpr Command kSetWakeOnLanControl = McuControl(0x36, 1, {{kFlag}});
inline constexpr Command kSetExternal12VControl = McuControl(0x37, 1, {{kFlag}});
inline constexpr Command kSetPCIE_SATA_Mode = McuControl(0x40, 1, {{kFlag}});

// ---- The PoE controller's queries ----
inline constexpr Command kGetPSEFWVersion = PoeQuery(0x04, 2);
inline constexpr Command kGetPSETemperature = PoeQuery(0x05, 2);
inline constexpr Command kGetTotalConsumption = PoeQuery(0x06, 1);
inline constexpr Command kGetPOEStatus = PoeQuery(0x08, 1);
inline constexpr Command kGetPortPowerConsumption = PoeQuery(0x0C, 1, 1, {{{1, kPoePorts}}});  // the port
inline constexpr Command kGetAllPortLinkStatus = PoeQuery(0x10, kPoePorts);

// ---- Inside the battery tunnel: the module's controller ----
inline constexpr Command kExBat_GetMCUVersion = TunnelQuery(EXBAT_TARGET_MODULE, 0x01, 1);
inline constexpr Command kExBat_GetHWVersion = TunnelQuery(EXBAT_TARGET_MODULE, 0x02, 1);
inline constexpr Command kExBat_GetDTPVersion = TunnelQuery(EXBAT_TARGET_MODULE, 0x03, 1);
inline constexpr Command kExBat_GetBLVersion = TunnelQuery(EXBAT_TARGET_MODULE, 0x04, 1);
inline constexpr Command kExBat_GetIgnitionStatus = TunnelQuery(EXBAT_TARGET_MODULE, 0x0A, 1);
inline constexpr Command kExBat_GetSupplyVoltage = TunnelQuery(EXBAT_TARGET_MODULE, 0x0B, 2);
inline constexpr Command kExBat_GetPowerType = TunnelQuery(EXBAT_TARGET_MODULE, 0x10, 1);
inline constexpr Command kExBat_GetPowerRange = TunnelQuery(EXBAT_TARGET_MODULE, 0x12, 1);
inline constexpr Command kExBat_GetMDOStatus = TunnelQuery(EXBAT_TARGET_MODULE, 0x21, 1);
inline constexpr Command kExBat_SetFlashUpdate = TunnelControl(EXBAT_TARGET_MODULE, 0x20, 1, {{{1, 1}}});  // 01
inline constexpr Command kExBat_SetMDOControl = TunnelControl(EXBAT_TARGET_MODULE, 0x21, 1);

// ---- Inside the battery tunnel: the smart battery ----
inline constexpr Command kExBat_GetBackupBatteryStatus = TunnelQuery(EXBAT_TARGET_SMART_BATTERY, 0x01, 1);
inline constexpr Command kExBat_GetSmartBatteryVoltage = TunnelQuery(EXBAT_TARGET_SMART_BATTERY, 0x02, 2);
inline constexpr Command kExBat_GetSmartBatteryTemperature = TunnelQuery(EXBAT_TARGET_SMART_BATTERY, 0x03, 1);
inline constexpr Command kExBat_GetSmartBatteryStatus = TunnelQuery(EXBAT_TARGET_SMART_BATTERY, 0x04, 2);
inline constexpr Command kExBat_GetSmartBatteryCapacity = TunnelQuery(EXBAT_TARGET_SMART_BATTERY, 0x05, 1);
inline constexpr Command kExBat_GetSmartBatteryCurrent = TunnelQuery(EXBAT_TARGET_SMART_BATTERY, 0x06, 2);
inline constexpr Command kExBat_GetThresholdSetting = TunnelQuery(EXBAT_TARGET_SMART_BATTERY, 0x0A, 4);
inline constexpr Command kExBat_GetDelayTimeStatus = TunnelQuery(EXBAT_TARGET_SMART_BATTERY, 0x0B, 1);
inline constexpr Command kExBat_GetDelayTimeNow = TunnelQuery(EXBAT_TARGET_SMART_BATTERY, 0x0C, 2);
inline constexpr Command kExBat_SetDelayTimeControl = TunnelControl(EXBAT_TARGET_SMART_BATTERY, 0x0B, 1, {{{0, 5}}});

}  // namespace command

// The catalog: every command above.
inline constexpr auto kCommands = [] {
    using namespace command;
    return std::to_array<Command>({
        kGetMCUVersion,
        kGetHWVersion,
        kGetDTPVersion,
        kGetBLVersion,
        kGetIgnitionStatus,
        kGetSupplyVoltage,
        kGetPowerType,
        kGetDelayTimeOption,
        kGetStartupShutdownOption,
        kGetAlarmTimer,
        kGetWWANStatus,
        kGetWiFiStatus,
        kGetBTStatus,
        kGetGPSStatus,
        kGetUSBStatus,
        kGetRTCStatus,
        kGetWatchdogConfig,
        kGetMDOStatus,
        kGetMDIStatus,
        kGetGsensorData,
        kGetInputFrequency,
        kGetSIMCardStatus,
        kGetProgramLEDStatus,
        kGetWakeOnLanStatus,
        kGetExternal12VStatus,
        kGetPCIE_SATA_Mode,
        kSetLoadDefault,
        kSetRTCTimer,
        kSetDelayTimeOption,
        kSetStartupShutdownOption,
        kSetAlarmTimer,
        kSetWWANControl,
        kSetWiFiControl,
        kSetBTControl,
        kSetGPSControl,
        kSetUSBControl,
        kSetRTCControl,
        kSetWatchdogControl,
        kSetWatchdogTimer,
        kSetFlashUpdate,
        kSetMDOControl,
        kSetGsensorData,
        kSetSIMCardSelect,
        kSetProgramLEDControl,
        kSetWakeOnLanControl,
        kSetExternal12VControl,
        kSetPCIE_SATA_Mode,
        kGetPSEFWVersion,
        kGetPSETemperature,
        kGetTotalConsumption,
        kGetPOEStatus,
        kGetPortPowerConsumption,
        kGetAllPortLinkStatus,
        kExBat_GetMCUVersion,
        kExBat_GetHWVersion,
        kExBat_GetDTPVersion,
        kExBat_GetBLVersion,
        kExBat_GetIgnitionStatus,
        kExBat_GetSupplyVoltage,
        kExBat_GetPowerType,
        kExBat_GetPowerRange,
        kExBat_GetMDOStatus,
        kExBat_SetFlashUpdate,
        kExBat_SetMDOControl,
        kExBat_GetBackupBatteryStatus,
        kExBat_GetSmartBatteryVoltage,
        kExBat_GetSmartBatteryTemperature,
        kExBat_GetSmartBatteryStatus,
        kExBat_GetSmartBatteryCapacity,
        kExBat_GetSmartBatteryCurrent,
        kExBat_GetThresholdSetting,
        kExBat_GetDelayTimeStatus,
        kExBat_GetDelayTimeNow,
        kExBat_SetDelayTimeControl,
    });
}();

// No command is listed twice.
constexpr bool DistinctCommands(std::span<const Command> commands) {
    for (std::size_t i = 0; i < commands.size(); ++i) {
        for (std::size_t j = i + 1; j < commands.size(); ++j) {
            const Command& a = commands[i];
            if (commands[j].Addresses(a.route, a.target, a.kind, a.code)) return false;
        }
    }
    return true;
}
static_assert(DistinctCommands(kCommands));

// How many commands the catalog holds for one route, target and kind.
constexpr std::size_t CountOf(Route route, uint8_t target, uint8_t kind) {
    return static_cast<std::size_t>(std::ranges::count_if(
        kCommands, [&](const Command& c) { return c.route == route && c.target == target && c.kind == kind; }));
}
constexpr std::size_t CountOf(Route route) {
    return static_cast<std::size_t>(
        std::ranges::count_if(kCommands, [&](const Command& c) { return c.route == route; }));
}

// Whether the catalog lists a query of exactly this shape, its values within range.
constexpr bool IsListedQuery(Route route, uint8_t target, uint8_t code, std::span<const uint8_t> payload) {
    return std::ranges::any_of(kCommands, [&](const Command& c) {
        return c.Addresses(route, target, KIND_QUERY, code) && c.Carries(payload);
    });
}

}  // namespace morvane::wire
