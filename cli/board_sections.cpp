/*
 * Describes the board's state as tables: each section lists readings, and each reading pairs a
 * library call with the items that show its outputs. A reading function stores the outputs in the
 * readout's values, and the items pick them up by index, so the two must agree on positions.
 * MakeSections builds the tables without calling the board; the calls sit in functions that run
 * later. BoardSection hands out the finished sections by key.
 */
#include "board_sections.h"

#include "Morvane.h"
#include "board_vocabulary.h"
#include "gsensor_registers.h"
#include "value_texts.h"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvane::cli {
namespace {

namespace v = vocabulary;

// Reading functions: each fills the readout's values in the order of the call's outputs.
template <auto Export>
int32_t One(Readout& r) { return Export(&r.values[0]); }
// The export is a template argument, so each instance is a plain function of the readout that fits
// straight into a table row. The number of outputs picks the template: One to Four fill values[0]
// up to values[3].
template <auto Export>
int32_t Two(Readout& r) { return Export(&r.values[0], &r.values[1]); }
template <auto Export>
int32_t Three(Readout& r) { return Export(&r.values[0], &r.values[1], &r.values[2]); }
// All four outputs must be passed even when fewer are shown: GetWiFiStatus fills four values, and
// its items use only the first two.
template <auto Export>
int32_t Four(Readout& r) { return Export(&r.values[0], &r.values[1], &r.values[2], &r.values[3]); }

// The call's result is not looked at, so this reading never counts as failed.
int32_t LibraryVersion(Readout& r) {
    Get_DLL_Version(&r.values[0], &r.values[1]);
    return RC_SUCCESS;
}

// The BIOS version is the computer's, not the board's: when it cannot be read it is
// shown as unknown rather than as a failure.
int32_t BiosVersion(Readout& r) {
    std::array<char, 1000> text{};
    // r.text is set only when the lookup succeeds; otherwise it keeps its initial state and the
    // reading still reports success.
    if (Get_BIOS_Version(text.data(), static_cast<int32_t>(text.size()))) r.text = text.data();
    return RC_SUCCESS;
}

// Port n (1 to 8) powered: bit n - 1 of the power byte.
int32_t PortPower(Readout& r) {
    uint8_t powered = 0;
    const int32_t result = GetPOEStatus(&powered);
    // A power byte of 0x05 sets values[0] and values[2], so ports 1 and 3 show as powered. The
    // values are filled whatever the result, which the caller must check first.
    for (int port = 0; port < 8; ++port) r.values[static_cast<std::size_t>(port)] = (powered >> port) & 1;
    return result;
}

// Detection and class of port n at values 2(n - 1) and 2(n - 1) + 1.
int32_t PortLinks(Readout& r) {
    std::array<uint8_t, 8> record{};
    const int32_t result = GetAllPortLinkStatus(record.data());
    for (std::size_t port = 0; port < record.size(); ++port) {
        // The low three bits hold the detection and bits 4 to 6 the class; bits 3 and 7 are masked
        // away. A record byte of 0x34 for port 1 gives values[0] = 4 and values[1] = 3.
        r.values[2 * port] = record[port] & 0x07;
        r.values[2 * port + 1] = (record[port] >> 4) & 0x07;
    }
    return result;
}

// X, Y and Z: signed 16-bit, low byte first.
int32_t GsensorAxes(Readout& r) {
    std::array<uint8_t, 6> bytes{};
    const int32_t result = GetGsensorData(kFirstAxisRegister, bytes.data(), static_cast<int32_t>(bytes.size()));
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // The cast to int16_t restores the sign: bytes 0x9C, 0xFF combine to 0xFF9C, or 65436,
        // which becomes -100. Without it negative readings would show as large positive numbers.
        r.values[axis] = static_cast<int16_t>(bytes[2 * axis] | bytes[2 * axis + 1] << 8);
    }
    return result;
}

// The SIM card a WWAN module uses: its selection 0 or 1 counts from `first_card`.
ShowFunction SimCard(int32_t first_card) {
    // `first_card` is captured by value because the returned function is called after SimCard has
    // ended. With a first card of 2, selection 0 shows "SIM card 2" and selection 1 "SIM card 3";
    // the JSON value is the bare number.
    return [first_card](const Readout& r) {
        const int32_t card = first_card + r.values[0];
        return Shown{"SIM card " + std::to_string(card), card};
    };
}

// Two version numbers as "major.minor".
ShowFunction VersionPair() {
    return [](const Readout& r) {
        // The JSON value is the same string as the text, not a number, so that 1.10 and 1.1 stay
        // different versions.
        const std::string text = std::to_string(r.values[0]) + "." + std::to_string(r.values[1]);
        return Shown{text, text};
    };
}

// Makes `count` items whose labels and keys count from 1 while `show` gets the index from 0:
// "GPO", "/gpo" and 4 give "GPO 1" at "/gpo1" reading values[0], up to "GPO 4" at "/gpo4" reading
// values[3]. `show` is a plain function pointer, so it takes makers such as OnOff or LowHigh that
// need nothing but an index.
std::vector<Item> Numbered(std::string_view label, std::string_view key, std::size_t count,
                           ShowFunction (*show)(std::size_t)) {
    std::vector<Item> items;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string number = std::to_string(i + 1);
        items.push_back({std::string(label) + " " + number, std::string(key) + number, show(i)});
    }
    return items;
}

std::string PortLabel(std::size_t port) { return "Port " + std::to_string(port + 1); }
// Labels count ports from 1 but keys count from 0: "Port 1" has its members under "/ports/0/".
std::string PortKey(std::size_t port, std::string_view member) {
    return "/ports/" + std::to_string(port) + "/" + std::string(member);
}

// Three plain readings come first, then the power of all ports, eight readings of one port's
// output each, and last the detection and class of all ports. The three per-port groups are
// gathered side by side in one loop and appended afterwards, which keeps that order.
Section PoeSection() {
    Section section{"poe", "PoE", {}};
    section.readings = {
        {"GetPSEFWVersion", Two<GetPSEFWVersion>, {{"Firmware", "/firmware", VersionPair()}}},
        {"GetPSETemperature",
         Two<GetPSETemperature>,
         {{"Temperatures", "/temperature1_c", Integer(0, "°C")}, {"Temperatures", "/temperature2_c", Integer(1, "°C")}}},
        {"GetTotalConsumption", One<GetTotalConsumption>, {{"Total output", "/total_output_w", Integer(0, "W")}}},
    };
    Reading power{"GetPOEStatus", PortPower, {}};
    Reading links{"GetAllPortLinkStatus", PortLinks, {}};
    std::vector<Reading> outputs;
    for (std::size_t port = 0; port < 8; ++port) {
        power.items.push_back({PortLabel(port), PortKey(port, "powered"), Named(port, v::kPoePower)});
        // The library numbers ports from 1. The lambda below copies this number, because it runs
        // long after the loop variable is gone.
        const int32_t number = static_cast<int32_t>(port + 1);
        outputs.push_back({"GetPortPowerConsumption(" + std::to_string(number) + ")",
                           [number](Readout& r) { return GetPortPowerConsumption(number, &r.values[0]); },
                           {{PortLabel(port), PortKey(port, "output_w"), Integer(0, "W")}}});
        // The indexes 2 * port and 2 * port + 1 mirror the layout PortLinks writes; change both
        // together.
        links.items.push_back({PortLabel(port), PortKey(port, "detection"), Named(2 * port, v::kPoeDetections)});
        links.items.push_back({PortLabel(port), PortKey(port, "class"), Named(2 * port + 1, v::kPoeClasses)});
    }
    // power is moved from here, so all its items must have been added before; the same goes for
    // links below.
    section.readings.push_back(std::move(power));
    section.readings.insert(section.readings.end(), outputs.begin(), outputs.end());
    section.readings.push_back(std::move(links));
    return section;
}

// Shared by the "gsensor" and "axes" sections, so both show the axes under the same keys.
Reading AxesReading() {
    return {"GetGsensorData(50, 6)",
            GsensorAxes,
            {{"X", "/x", Integer(0)}, {"Y", "/y", Integer(1)}, {"Z", "/z", Integer(2)}}};
}

// Each row holds the call's name as shown to the user, the function that makes the call, and the
// items that show its values. Sections are looked up by key, so their order here does not affect
// BoardSection.
std::vector<Section> MakeSections() {
    std::vector<Section> sections;
    sections.push_back({"versions",
                        "Versions",
                        {
                            {"Get_DLL_Version", LibraryVersion, {{"Library", "/library", VersionPair()}}},
                            {"Get_BIOS_Version", BiosVersion, {{"BIOS", "/bios", TextOrUnknown()}}},
                            {"GetMCUVersion", One<GetMCUVersion>, {{"MCU firmware", "/mcu_firmware", Release(0, "KM730R")}}},
                            {"GetHWVersion", One<GetHWVersion>, {{"PCB revision", "/pcb_revision", RevisionLetter(0)}}},
                            {"GetDTPVersion", One<GetDTPVersion>, {{"MCU DTP", "/mcu_dtp", Integer(0)}}},
                            {"GetBLVersion", One<GetBLVersion>, {{"MCU boot loader", "/mcu_boot_loader", Integer(0)}}},
                        }});
    // The voltage key ends in "_mv" while its text is in volts.
    sections.push_back({"system",
                        "System",
                        {
                            {"GetIgnitionStatus", One<GetIgnitionStatus>, {{"Ignition", "/ignition", OnOff(0)}}},
                            {"GetSupplyVoltage",
                             One<GetSupplyVoltage>,
                             {{"Input voltage", "/input_voltage_mv", Scaled(0, 1000, 1, "V")}}},
                            {"GetInputFrequency",
                             One<GetInputFrequency>,
                             {{"Input frequency", "/input_frequency_hz", Integer(0, "Hz")}}},
                            {"GetPowerType", One<GetPowerType>, {{"Power type", "/power_type", Named(0, v::kPowerTypes)}}},
                        }});
    sections.push_back({"watchdog",
                        "Watchdog",
                        {
                            {"GetWatchdogConfig",
                             Two<GetWatchdogConfig>,
                             {{"Watchdog", "/enabled", OnOff(0)}, {"Time-out", "/timeout_s", Integer(1, "s")}}},
                        }});
    // The SIM rows need lambdas because GetSIMCardStatus takes the module's index, 0 or 1, before
    // its output. The two modules count cards from different starts: WWAN 1 uses card 2 or 3, WWAN
    // 2 card 1 or 2.
    sections.push_back({"radios",
                        "Radios",
                        {
                            {"GetWWANStatus",
                             Three<GetWWANStatus>,
                             {{"WWAN 1", "/wwan1", OnOff(0)},
                              {"WWAN 1 wake-up", "/wwan1_wakeup", OnOff(1)},
                              {"WWAN 2", "/wwan2", OnOff(2)}}},
                            {"GetWiFiStatus",
                             Four<GetWiFiStatus>,
                             {{"WiFi 1", "/wifi1", OnOff(0)}, {"WiFi 2", "/wifi2", OnOff(1)}}},
                            {"GetBTStatus", One<GetBTStatus>, {{"Bluetooth", "/bluetooth", OnOff(0)}}},
                            {"GetGPSStatus", One<GetGPSStatus>, {{"GPS", "/gps", OnOff(0)}}},
                            {"GetSIMCardStatus(0)",
                             [](Readout& r) { return GetSIMCardStatus(0, &r.values[0]); },
                             {{"SIM of WWAN 1", "/sim_card_wwan1", SimCard(2)}}},
                            {"GetSIMCardStatus(1)",
                             [](Readout& r) { return GetSIMCardStatus(1, &r.values[0]); },
                             {{"SIM of WWAN 2", "/sim_card_wwan2", SimCard(1)}}},
                        }});
    // The numbered rows rely on the call's outputs coming in the order of the connectors: output n
    // lands in values[n - 1] and is shown as number n. The count given to Numbered matches the
    // Three or Four that fills the values.
    sections.push_back({"io",
                        "Inputs and outputs",
                        {
                            {"GetMDOStatus", Four<GetMDOStatus>, Numbered("GPO", "/gpo", 4, LowHigh)},
                            {"GetMDIStatus", Four<GetMDIStatus>, Numbered("GPI", "/gpi", 4, LowHigh)},
                            {"GetProgramLEDStatus", Four<GetProgramLEDStatus>, Numbered("LED", "/led", 4, OnOff)},
                            {"GetUSBStatus", Three<GetUSBStatus>, Numbered("USB", "/usb", 3, OnOff)},
                            {"GetWakeOnLanStatus", One<GetWakeOnLanStatus>, {{"Wake-on-LAN", "/wake_on_lan", OnOff(0)}}},
                            {"GetExternal12VStatus",
                             One<GetExternal12VStatus>,
                             {{"External 12 V", "/external_12v", OnOff(0)}}},
                            {"GetPCIE_SATA_Mode",
                             One<GetPCIE_SATA_Mode>,
                             {{"Mini-PCIe CN9", "/pcie_mode", Named(0, v::kPcieModes)}}},
                        }});
    // GetDelayTimeOption gives both delays first, at values 0 and 1, and then both switches, at 2
    // and 3. The items reorder them so that each switch stands before its own delay.
    sections.push_back({"power",
                        "Power",
                        {
                            {"GetStartupShutdownOption",
                             One<GetStartupShutdownOption>,
                             {{"Low-battery protection", "/protection_level", Named(0, v::kProtectionLevels)}}},
                            {"GetDelayTimeOption",
                             Four<GetDelayTimeOption>,
                             {{"Delayed power-off", "/delay_off", OnOff(2)},
                              {"Delayed power-off", "/power_off_delay", Named(0, v::kPowerOffDelays)},
                              {"Delayed power-on", "/delay_on", OnOff(3)},
                              {"Delayed power-on", "/power_on_delay", Named(1, v::kPowerOnDelays)}}},
                            {"GetAlarmTimer", Three<GetAlarmTimer>, {{"Wake-up alarm", "/alarm", TimeOfDayAt(0)}}},
                            {"GetRTCStatus", One<GetRTCStatus>, {{"Wake-up alarm", "/alarm_enabled", OnOff(0)}}},
                        }});
    // The register list has a gap: register 0 becomes entry 0, and the setting registers follow
    // from entry 1, so an entry's position is not its register number. The + 1 includes the last
    // register, as registers 10 to 12 would be 3.
    sections.push_back({"gsensor",
                        "G-sensor",
                        {AxesReading(), GsensorRegisterReading(0, 1, 0),
                         GsensorRegisterReading(kFirstSettingRegister, kLastGsensorRegister - kFirstSettingRegister + 1, 1)}});
    // The axes alone, for a reading that does not need the registers.
    sections.push_back({"axes", "G-sensor axes", {AxesReading()}});
    // Both threshold items come from one call and share a label, but each has its own key and
    // value index. The closing true sets a section field that the other sections leave at its
    // default.
    sections.push_back(
        {"battery",
         "Battery module",
         {
             // First: a module that is not fitted fails here at once.
             {"ExBat_GetBackupBatteryStatus",
              One<ExBat_GetBackupBatteryStatus>,
              {{"State", "/state", Named(0, v::kBatteryStates)}}},
             {"ExBat_GetMCUVersion", One<ExBat_GetMCUVersion>, {{"Firmware", "/firmware", Release(0, "Pellix_R")}}},
             {"ExBat_GetHWVersion", One<ExBat_GetHWVersion>, {{"Hardware revision", "/hw_revision", RevisionLetter(0)}}},
             {"ExBat_GetDTPVersion", One<ExBat_GetDTPVersion>, {{"DTP", "/dtp", Integer(0)}}},
             {"ExBat_GetBLVersion", One<ExBat_GetBLVersion>, {{"Boot loader", "/boot_loader", Integer(0)}}},
             {"ExBat_GetIgnitionStatus", One<ExBat_GetIgnitionStatus>, {{"Ignition", "/ignition", OnOff(0)}}},
             {"ExBat_GetSupplyVoltage",
              One<ExBat_GetSupplyVoltage>,
              {{"Input voltage", "/input_voltage_mv", Scaled(0, 1000, 1, "V")}}},
             {"ExBat_GetPowerType", One<ExBat_GetPowerType>, {{"Power mode", "/power_mode", Named(0, v::kBatteryPowerModes)}}},
             {"ExBat_GetPowerRange",
              One<ExBat_GetPowerRange>,
              {{"Thresholds", "/threshold_range", Named(0, v::kBatteryThresholds)}}},
             {"ExBat_GetThresholdSetting",
              Two<ExBat_GetThresholdSetting>,
              {{"Threshold setting", "/threshold1_mv", Scaled(0, 1000, 1, "V")},
               {"Threshold setting", "/threshold2_mv", Scaled(1, 1000, 1, "V")}}},
             {"ExBat_GetMDOStatus", Two<ExBat_GetMDOStatus>, Numbered("MDO", "/mdo", 2, LowHigh)},
             {"ExBat_GetSmartBatteryVoltage",
              One<ExBat_GetSmartBatteryVoltage>,
              {{"Battery voltage", "/battery_voltage_mv", Scaled(0, 1000, 2, "V")}}},
             {"ExBat_GetSmartBatteryCurrent",
              One<ExBat_GetSmartBatteryCurrent>,
              {{"Battery current", "/battery_current_ma", Integer(0, "mA")}}},
             {"ExBat_GetSmartBatteryTemperature",
              One<ExBat_GetSmartBatteryTemperature>,
              {{"Temperature", "/temperature_c", Integer(0, "°C")}}},
             {"ExBat_GetSmartBatteryCapacity",
              One<ExBat_GetSmartBatteryCapacity>,
              {{"Capacity", "/capacity_percent", Integer(0, "%")}}},
             {"ExBat_GetSmartBatteryStatus",
              One<ExBat_GetSmartBatteryStatus>,
              {{"Battery status word", "/status_word", Hexadecimal(0, 4)}}},
             {"ExBat_GetDelayTimeStatus",
              One<ExBat_GetDelayTimeStatus>,
              {{"Delay time", "/delay_time", Named(0, v::kBatteryDelays)}}},
             {"ExBat_GetDelayTimeNow",
              One<ExBat_GetDelayTimeNow>,
              {{"Delay time counting", "/delay_count_s", Integer(0, "s")}}},
         },
         true});
    sections.push_back(PoeSection());
    return sections;
}

}  // namespace

// The tables are built on the first call and kept until the program ends, so the returned
// reference stays valid and later calls only search. The search is linear and needs an exact match
// of the key.
const Section& BoardSection(std::string_view key) {
    static const std::vector<Section> sections = MakeSections();
    for (const Section& section : sections) {
        if (section.key == key) return section;
    }
    throw std::out_of_range("no board section " + std::string(key));
}

// Builds the reading but does not touch the board; the call happens when the stored function runs.
// `first` and `count` are copied into it for that reason.
Reading GsensorRegisterReading(int32_t first, int32_t count, std::size_t first_entry) {
    Reading reading{"GetGsensorData(" + std::to_string(first) + ", " + std::to_string(count) + ")",
                    [first, count](Readout& r) {
                        // `count` may be at most 128, the size of this buffer, and the readout
                        // needs at least as many values. The buffer starts zeroed, so bytes the
                        // call does not write are copied as 0.
                        std::array<uint8_t, 128> bytes{};
                        const int32_t result = GetGsensorData(first, bytes.data(), count);
                        for (int32_t i = 0; i < count; ++i) r.values[static_cast<std::size_t>(i)] = bytes[static_cast<std::size_t>(i)];
                        return result;
                    },
                    {}};
    // Values are indexed from 0 for each reading, while the key adds `first_entry` and the label
    // adds `first`. With first 20, count 2 and first_entry 1, register 20 is values[0] at
    // "/registers/1" and register 21 is values[1] at "/registers/2".
    for (int32_t i = 0; i < count; ++i) {
        const int32_t number = first + i;
        // An owned copy of the name, since the item's function keeps it for as long as the section
        // exists.
        const std::string name(GsensorRegisterName(number));
        const auto index = static_cast<std::size_t>(i);
        reading.items.push_back({std::to_string(number) + " " + name,
                                 "/registers/" + std::to_string(first_entry + index),
                                 [number, name, index](const Readout& r) {
                                     const int32_t value = r.values[index];
                                     char hex[8];
                                     // The value came from one byte, so two digits are enough, and
                                     // "0xFF" with its terminating zero takes 5 of the 8
                                     // characters.
                                     std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(value));
                                     // The text shows only the hexadecimal value; the JSON entry
                                     // is an object that also carries the register's number and
                                     // name, with the value as a plain number.
                                     return Shown{hex, {{"register", number}, {"name", name}, {"value", value}}};
                                 }});
    }
    return reading;
}

}  // namespace morvane::cli
