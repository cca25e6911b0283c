/*
 * Builds the list of requests the simulated board answers and finds entries in it by frame key or
 * by export name. Each entry pairs a key with a closure that works on the BoardModel passed in at
 * call time, so the list itself holds no board state. Three functions fill a Table, whose methods
 * add the length checks and acknowledgements around short lambdas. An empty Answer means silence
 * on the line, whereas a refused control still replies with one byte. Lambdas index the request
 * only after its length has been checked, either by the Table method or by themselves.
 */
#include "board_commands.h"

#include "board_vocabulary/gsensor.h"
#include "wire_protocol.h"

#include <algorithm>

namespace morvane::sim {
namespace {

using Bytes = std::vector<uint8_t>;
using Request = std::span<const uint8_t>;

constexpr uint8_t kModule = wire::EXBAT_TARGET_MODULE;
constexpr uint8_t kSmartBattery = wire::EXBAT_TARGET_SMART_BATTERY;
constexpr uint8_t kFlashSave = 0x01;  // the one payload byte of a flash update
// The same bit that BoardModel tests before it lets the watchdog run, so the two constants must
// change together.
constexpr uint8_t kWatchdogOn = 0x80;

// Puts the low byte first: 124 becomes 0x7C 0x00 and 300 becomes 0x2C 0x01.
Bytes Word(uint16_t value) { return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)}; }

Answer Ack(bool accepted) { return Bytes{accepted ? kAccepted : kRefused}; }

// Indexes three bytes without a size check, so the caller must have fixed the length at 3, as
// Control does. 23:59:59 passes and 24:00:00 fails.
bool ValidTime(Request r) { return r[0] <= 23 && r[1] <= 59 && r[2] <= 59; }

// The building blocks of the table: a query reads the model and never takes a request
// payload unless it says so; a control checks its payload length (a wrong one is
// refused) and then reports whether it accepted the values.
class Table {
public:
    using Reader = std::function<Bytes(BoardModel&)>;
    using Writer = std::function<bool(BoardModel&, Request)>;

    void Query(std::string name, CommandKey key, Reader read, bool tunnel = false) {
        commands_.push_back({std::move(name), tunnel, key, [read](BoardModel& model, Request request) -> Answer {
                                 // Query replies carry no status byte, so an unexpected payload is
                                 // met with silence and not with kRefused.
                                 if (!request.empty()) return std::nullopt;
                                 return read(model);
                             }});
    }
    // For queries whose payload selects what to read. The callback checks the payload and returns
    // nullopt to stay silent. The tunnel flag is fixed to false, so these entries are reachable
    // only by direct frames.
    void QueryWith(std::string name, CommandKey key, std::function<Answer(BoardModel&, Request)> answer) {
        commands_.push_back({std::move(name), false, key, std::move(answer)});
    }
    void Control(std::string name, CommandKey key, std::size_t length, Writer write, bool tunnel = false) {
        ControlOfAnyLength(
            std::move(name), key,
            [length, write](BoardModel& model, Request request) {
                // The size test must stand first: it keeps the writer from running on a payload of
                // the wrong length, which is why writers can index their bytes unchecked. A length
                // of 0 demands an empty payload.
                return request.size() == length && write(model, request);
            },
            tunnel);
    }
    // The writer checks the length itself.
    void ControlOfAnyLength(std::string name, CommandKey key, Writer write, bool tunnel = false) {
        // The writer has already run when its result is acknowledged, so it must return false
        // before changing anything if a refusal is to leave the model as it was.
        commands_.push_back({std::move(name), tunnel, key,
                             [write](BoardModel& model, Request request) { return Ack(write(model, request)); }});
    }
    // A setting held in one byte of the MCU settings: the control stores the byte when
    // it sets no bit outside `mask`, the query returns it.
    void ByteSetting(std::string query, std::string control, uint8_t code, uint8_t McuSettings::*field, uint8_t mask) {
        Query(std::move(query), Mcu(wire::KIND_QUERY, code),
              [field](BoardModel& m) { return Bytes{m.settings.*field}; });
        Control(std::move(control), Mcu(wire::KIND_CONTROL, code), 1, [field, mask](BoardModel& m, Request r) {
            // A stray bit refuses the whole byte instead of being trimmed: with mask 0x0E, 0x06 is
            // stored but 0x07 is refused and the old value stays.
            if ((r[0] & ~mask) != 0) return false;
            m.settings.*field = r[0];
            return true;
        });
    }
    void ModuleQuery(std::string name, uint8_t inner_target, uint8_t code, Reader read) {
        Query(std::move(name), {inner_target, wire::KIND_QUERY, code}, std::move(read), true);
    }
    // Fixes the payload at one byte, so writers passed here may read r[0] and nothing further.
    void ModuleControl(std::string name, uint8_t inner_target, uint8_t code, Writer write) {
        Control(std::move(name), {inner_target, wire::KIND_CONTROL, code}, 1, std::move(write), true);
    }

    static CommandKey Mcu(uint8_t kind, uint8_t code) { return {wire::TARGET_MCU, kind, code}; }
    static CommandKey Poe(uint8_t code) { return {wire::TARGET_POE, wire::KIND_QUERY, code}; }

    // Moves the list out of the table, so call it once, after the last command has been added.
    std::vector<BoardCommand> Take() { return std::move(commands_); }

private:
    std::vector<BoardCommand> commands_;
};

// A code may appear once per kind: 0x13 reads the alarm as a query and sets it as a control. A
// second entry with the same kind and code could not be reached by key, because the search stops
// at the first match.
void AddMcuCommands(Table& t) {
    using wire::KIND_CONTROL;
    using wire::KIND_QUERY;
    t.Query("GetMCUVersion", Table::Mcu(KIND_QUERY, 0x01), [](BoardModel& m) { return Bytes{m.identity.mcu_version}; });
    t.Query("GetHWVersion", Table::Mcu(KIND_QUERY, 0x02), [](BoardModel& m) { return Bytes{m.identity.hw_version}; });
    t.Query("GetDTPVersion", Table::Mcu(KIND_QUERY, 0x03), [](BoardModel& m) { return Bytes{m.identity.dtp_version}; });
    t.Query("GetBLVersion", Table::Mcu(KIND_QUERY, 0x04), [](BoardModel& m) { return Bytes{m.identity.bl_version}; });
    t.Query("GetIgnitionStatus", Table::Mcu(KIND_QUERY, 0x0A), [](BoardModel& m) { return Bytes{m.ignition}; });
    t.Query("GetSupplyVoltage", Table::Mcu(KIND_QUERY, 0x0B), [](BoardModel& m) { return Word(m.SupplyDecivolts()); });
    t.Query("GetPowerType", Table::Mcu(KIND_QUERY, 0x10), [](BoardModel& m) { return Bytes{m.power_type}; });
    t.Query("GetMDIStatus", Table::Mcu(KIND_QUERY, 0x22), [](BoardModel& m) { return Bytes{m.digital_inputs}; });
    t.Query("GetInputFrequency", Table::Mcu(KIND_QUERY, 0x24), [](BoardModel& m) { return Word(m.input_frequency); });

    // Mask 0xFF leaves no bit outside it, so every value of this byte is stored as sent.
    t.ByteSetting("GetDelayTimeOption", "SetDelayTimeOption", 0x11, &McuSettings::delay_option, 0xFF);
    // The mask doubles as a range here: 0x03 admits the levels 0 to 3.
    t.ByteSetting("GetStartupShutdownOption", "SetStartupShutdownOption", 0x12, &McuSettings::protection_level, 0x03);
    // Masks can have gaps: 0x0B admits bits 0, 1 and 3, so 0x04 is refused.
    t.ByteSetting("GetWWANStatus", "SetWWANControl", 0x15, &McuSettings::wwan, 0x0B);
    t.ByteSetting("GetWiFiStatus", "SetWiFiControl", 0x16, &McuSettings::wifi, 0x1B);
    t.ByteSetting("GetBTStatus", "SetBTControl", 0x17, &McuSettings::bluetooth, 0x01);
    t.ByteSetting("GetGPSStatus", "SetGPSControl", 0x18, &McuSettings::gps, 0x01);
    t.ByteSetting("GetUSBStatus", "SetUSBControl", 0x19, &McuSettings::usb, 0x0E);
    t.ByteSetting("GetRTCStatus", "SetRTCControl", 0x1B, &McuSettings::rtc_wakeup, 0x01);
    t.ByteSetting("GetMDOStatus", "SetMDOControl", 0x21, &McuSettings::outputs, 0x0F);
    t.ByteSetting("GetProgramLEDStatus", "SetProgramLEDControl", 0x33, &McuSettings::leds, 0x0F);
    t.ByteSetting("GetWakeOnLanStatus", "SetWakeOnLanControl", 0x36, &McuSettings::wake_on_lan, 0x01);
    t.ByteSetting("GetExternal12VStatus", "SetExternal12VControl", 0x37, &McuSettings::external_12v, 0x01);
    t.ByteSetting("GetPCIE_SATA_Mode", "SetPCIE_SATA_Mode", 0x40, &McuSettings::pcie_mode, 0x01);

    // Replaces the live settings but not `flash`, so a restart without a save brings the saved
    // values back.
    t.Control("SetLoadDefault", Table::Mcu(KIND_CONTROL, 0x08), 0, [](BoardModel& m, Request) {
        m.LoadDefaults();
        return true;
    });
    t.Control("SetFlashUpdate", Table::Mcu(KIND_CONTROL, 0x20), 1, [](BoardModel& m, Request r) {
        if (r[0] != kFlashSave) return false;
        m.SaveToFlash();
        return true;
    });
    t.Control("SetRTCTimer", Table::Mcu(KIND_CONTROL, 0x09), 3, [](BoardModel& m, Request r) {
        // SetRtcTime does no range check of its own, so the values have to be tested here.
        if (!ValidTime(r)) return false;
        m.SetRtcTime(r[0], r[1], r[2]);
        return true;
    });
    t.Query("GetAlarmTimer", Table::Mcu(KIND_QUERY, 0x13),
            [](BoardModel& m) { return Bytes(m.settings.alarm.begin(), m.settings.alarm.end()); });
    t.Control("SetAlarmTimer", Table::Mcu(KIND_CONTROL, 0x13), 3, [](BoardModel& m, Request r) {
        if (!ValidTime(r)) return false;
        // The length of 3 given to Control keeps this copy inside the three-byte alarm.
        std::copy(r.begin(), r.end(), m.settings.alarm.begin());
        return true;
    });
    t.Query("GetWatchdogConfig", Table::Mcu(KIND_QUERY, 0x1C), [](BoardModel& m) {
        return Bytes{m.settings.watchdog_control, m.settings.watchdog_timeout};
    });
    t.Control("SetWatchdogControl", Table::Mcu(KIND_CONTROL, 0x1C), 1, [](BoardModel& m, Request r) {
        // Compares whole bytes, not bits: 0x81 is refused although it contains the enabling bit.
        if (r[0] != 0 && r[0] != kWatchdogOn) return false;
        m.settings.watchdog_control = r[0];
        // Counts from now. Without this, enabling the watchdog long after the last kick could make
        // it expire at the next Advance.
        m.KickWatchdog();
        return true;
    });
    t.Control("SetWatchdogTimer", Table::Mcu(KIND_CONTROL, 0x1D), 1, [](BoardModel& m, Request r) {
        // Accepts 3 to 255 seconds. A timeout of 0 would let an enabled watchdog expire at its
        // next check.
        if (r[0] < 3) return false;
        m.settings.watchdog_timeout = r[0];
        // The new timeout runs from this moment; otherwise a change from 60 s to 10 s made 30 s
        // after a kick would expire at the next Advance.
        m.KickWatchdog();
        return true;
    });
    // The G-sensor read answers with the first register number as its leading byte, then
    // the registers that exist of those asked for.
    t.QueryWith("GetGsensorData", Table::Mcu(KIND_QUERY, 0x23), [](BoardModel& m, Request r) -> Answer {
        // The size test comes first because the others index both bytes: the first register and
        // the count. Start and count are limited separately, not their sum, so the far end of the
        // range is left to gsensor.Read.
        if (r.size() != 2 || r[0] > vocabulary::kLastGsensorRegister || r[1] < 1 || r[1] > vocabulary::kMaxGsensorRead)
            return std::nullopt;
        Bytes reply{r[0]};
        const Bytes registers = m.gsensor.Read(r[0], r[1]);
        reply.insert(reply.end(), registers.begin(), registers.end());
        return reply;
    });
    t.ControlOfAnyLength("SetGsensorData", Table::Mcu(KIND_CONTROL, 0x23), [](BoardModel& m, Request r) {
        // The payload is the first register, a count and that many values, so four bytes need a
        // count of 2. Testing for at least 3 bytes first makes r[1] readable.
        if (r.size() < 3 || r[1] < 1 || r[1] > vocabulary::kMaxGsensorWrite || r.size() != 2u + r[1]) return false;
        // Drops the two leading bytes so that Write gets just the values; its result becomes the
        // acknowledgement.
        return m.gsensor.Write(r[0], r.subspan(2));
    });
    t.QueryWith("GetSIMCardStatus", Table::Mcu(KIND_QUERY, 0x2D), [](BoardModel& m, Request r) -> Answer {
        // The byte indexes sim_select, so it must be 0 or 1. A bad index gets silence here, while
        // the control below answers it with kRefused.
        if (r.size() != 1 || r[0] > 1) return std::nullopt;
        return Bytes{m.settings.sim_select[r[0]]};
    });
    t.Control("SetSIMCardSelect", Table::Mcu(KIND_CONTROL, 0x2D), 2, [](BoardModel& m, Request r) {
        // r[0] is the index and r[1] the value; the first test keeps the write inside the array.
        if (r[0] > 1 || r[1] > 1) return false;
        m.settings.sim_select[r[0]] = r[1];
        return true;
    });
}

// Registers queries alone, so a control sent to this target finds no entry and gets no answer.
void AddPoeCommands(Table& t) {
    t.Query("GetPSEFWVersion", Table::Poe(0x04),
            [](BoardModel& m) { return Bytes(m.poe.firmware.begin(), m.poe.firmware.end()); });
    t.Query("GetPSETemperature", Table::Poe(0x05), [](BoardModel& m) {
        // Signed degrees travel as two's complement: 38 is sent as 0x26 and -5 as 0xFB.
        return Bytes{static_cast<uint8_t>(m.poe.temperatures[0]), static_cast<uint8_t>(m.poe.temperatures[1])};
    });
    t.Query("GetTotalConsumption", Table::Poe(0x06), [](BoardModel& m) { return Bytes{m.poe.TotalWatts()}; });
    t.Query("GetPOEStatus", Table::Poe(0x08), [](BoardModel& m) { return Bytes{m.poe.PoweredMask()}; });
    t.QueryWith("GetPortPowerConsumption", Table::Poe(0x0C), [](BoardModel& m, Request r) -> Answer {
        // Ports are numbered from 1, so 0 is ignored just like a number above kPorts, and Port is
        // called only with a number in range.
        if (r.size() != 1 || r[0] < 1 || r[0] > PoeController::kPorts) return std::nullopt;
        return Bytes{m.poe.Port(r[0]).OutputWatts()};
    });
    t.Query("GetAllPortLinkStatus", Table::Poe(0x10), [](BoardModel& m) {
        // Held in a local because both iterators must come from one object; two separate calls
        // could return two different temporaries.
        const auto record = m.poe.LinkRecord();
        return Bytes(record.begin(), record.end());
    });
}

// The inner target is part of the key, so one code can serve twice: 0x0B reads the supply voltage
// from one target and the delay option from the other. These lambdas do not test whether the
// module is present; Respond does so before it calls them.
void AddBatteryModuleCommands(Table& t) {
    t.ModuleQuery("ExBat_GetMCUVersion", kModule, 0x01, [](BoardModel& m) { return Bytes{m.exbat.mcu_version}; });
    t.ModuleQuery("ExBat_GetHWVersion", kModule, 0x02, [](BoardModel& m) { return Bytes{m.exbat.hw_version}; });
    t.ModuleQuery("ExBat_GetDTPVersion", kModule, 0x03, [](BoardModel& m) { return Bytes{m.exbat.dtp_version}; });
    t.ModuleQuery("ExBat_GetBLVersion", kModule, 0x04, [](BoardModel& m) { return Bytes{m.exbat.bl_version}; });
    // Reads the board's own ignition state, so this and GetIgnitionStatus agree.
    t.ModuleQuery("ExBat_GetIgnitionStatus", kModule, 0x0A, [](BoardModel& m) { return Bytes{m.ignition}; });
    t.ModuleQuery("ExBat_GetSupplyVoltage", kModule, 0x0B,
                  [](BoardModel& m) { return Word(m.exbat.InputCentivolts()); });
    t.ModuleQuery("ExBat_GetPowerType", kModule, 0x10, [](BoardModel& m) { return Bytes{m.exbat.PowerType()}; });
    t.ModuleQuery("ExBat_GetPowerRange", kModule, 0x12, [](BoardModel& m) { return Bytes{m.exbat.power_range}; });
    t.ModuleQuery("ExBat_GetMDOStatus", kModule, 0x21, [](BoardModel& m) { return Bytes{m.exbat.settings.outputs}; });
    t.ModuleControl("ExBat_SetFlashUpdate", kModule, 0x20, [](BoardModel& m, Request r) {
        if (r[0] != kFlashSave) return false;
        // Copies all the module's settings at once, outputs and delay option alike, and leaves the
        // MCU's `flash` as it was.
        m.exbat.flash = m.exbat.settings;
        return true;
    });
    t.ModuleControl("ExBat_SetMDOControl", kModule, 0x21, [](BoardModel& m, Request r) {
        // Only bits 0 and 1 may be set: 0x03 is stored, 0x04 refused.
        if ((r[0] & ~0x03) != 0) return false;
        m.exbat.settings.outputs = r[0];
        return true;
    });

    t.ModuleQuery("ExBat_GetBackupBatteryStatus", kSmartBattery, 0x01,
                  [](BoardModel& m) { return Bytes{m.exbat.State()}; });
    t.ModuleQuery("ExBat_GetSmartBatteryVoltage", kSmartBattery, 0x02,
                  [](BoardModel& m) { return Word(m.exbat.Millivolts()); });
    t.ModuleQuery("ExBat_GetSmartBatteryTemperature", kSmartBattery, 0x03,
                  [](BoardModel& m) { return Bytes{static_cast<uint8_t>(m.exbat.TemperatureCelsius())}; });
    t.ModuleQuery("ExBat_GetSmartBatteryStatus", kSmartBattery, 0x04,
                  [](BoardModel& m) { return Word(m.exbat.StatusWord()); });
    t.ModuleQuery("ExBat_GetSmartBatteryCapacity", kSmartBattery, 0x05,
                  [](BoardModel& m) { return Bytes{m.exbat.CapacityPercent()}; });
    // A negative current is sent as two's complement: -2000 becomes 0xF830, on the wire 0x30 0xF8.
    t.ModuleQuery("ExBat_GetSmartBatteryCurrent", kSmartBattery, 0x06,
                  [](BoardModel& m) { return Word(static_cast<uint16_t>(m.exbat.CurrentMilliamps())); });
    t.ModuleQuery("ExBat_GetThresholdSetting", kSmartBattery, 0x0A, [](BoardModel& m) {
        // The reply is four bytes, `high` before `low`: the pair 12500 and 11500 would give 0xD4
        // 0x30 0xEC 0x2C.
        const auto [high, low] = m.exbat.Thresholds();
        Bytes reply = Word(high);
        const Bytes second = Word(low);
        reply.insert(reply.end(), second.begin(), second.end());
        return reply;
    });
    t.ModuleQuery("ExBat_GetDelayTimeStatus", kSmartBattery, 0x0B,
                  [](BoardModel& m) { return Bytes{m.exbat.settings.delay_option}; });
    t.ModuleQuery("ExBat_GetDelayTimeNow", kSmartBattery, 0x0C,
                  [](BoardModel& m) { return Word(static_cast<uint16_t>(m.exbat.DelaySecondsNow())); });
    t.ModuleControl("ExBat_SetDelayTimeControl", kSmartBattery, 0x0B, [](BoardModel& m, Request r) {
        // The limit is inclusive, so kMaxDelayOption itself is accepted.
        if (r[0] > BatteryModule::kMaxDelayOption) return false;
        m.exbat.settings.delay_option = r[0];
        return true;
    });
}

std::vector<BoardCommand> BuildCommands() {
    Table table;
    AddMcuCommands(table);
    AddPoeCommands(table);
    AddBatteryModuleCommands(table);
    return table.Take();
}

}  // namespace

// For a tunnel entry this looks at the inner frame's kind, not at KIND_TUNNEL.
bool BoardCommand::IsControl() const { return key.kind == wire::KIND_CONTROL; }

const std::vector<BoardCommand>& BoardCommands() {
    // Built on the first call, and the language guarantees a single initialization even if threads
    // race for it. The list never changes afterwards, so pointers into it stay valid while the
    // program runs.
    static const std::vector<BoardCommand> commands = BuildCommands();
    return commands;
}

// The tunnel flag is compared along with the key, so a direct frame cannot reach a battery-module
// entry. Returns null when nothing matches.
const BoardCommand* FindBoardCommand(bool tunnel, CommandKey key) {
    const auto& all = BoardCommands();
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const BoardCommand& c) { return c.tunnel == tunnel && c.key == key; });
    return found == all.end() ? nullptr : &*found;
}

// Compares the full name, case included, and returns null for an unknown one.
const BoardCommand* FindBoardCommand(std::string_view name) {
    const auto& all = BoardCommands();
    const auto found = std::find_if(all.begin(), all.end(), [&](const BoardCommand& c) { return c.name == name; });
    return found == all.end() ? nullptr : &*found;
}

}  // namespace morvane::sim
