/*
 * Builds the tables that say which board calls make up a section, how their values are shown and
 * which metrics are sampled from them. A Reading joins one call, through a function that fills a
 * Readout, with the items and metrics that later pick values out of that Readout by index; the
 * index is the only link between them, so a change to the order in which a function stores its
 * values must be followed in both. MakeSections groups the readings once, on the first use of
 * BoardSection, which then hands them out by key. Building the tables does not talk to the board:
 * the calls wait in functions and lambdas.
 */
#include "board_sections.h"

#include "Morvane.h"
#include "board_vocabulary/battery_module.h"
#include "board_vocabulary/gsensor.h"
#include "board_vocabulary/io.h"
#include "board_vocabulary/poe.h"
#include "board_vocabulary/power.h"
#include "board_vocabulary/sim_routing.h"
#include "board_vocabulary/versions.h"
#include "metric_labels.h"
#include "value_texts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvane::cli {
namespace {

namespace v = vocabulary;

// Reading functions: each fills the readout's values in the order of the call's outputs.
template <auto Export>
int32_t One(Readout& r) {
    // `Export` is a template argument, so each instance is a plain function with the one signature
    // a Reading takes. The library writes straight into the readout, and its result goes back
    // unchanged.
    return Export(&r.values[0]);
}
template <auto Export>
int32_t Two(Readout& r) {
    return Export(&r.values[0], &r.values[1]);
}
template <auto Export>
int32_t Three(Readout& r) {
    return Export(&r.values[0], &r.values[1], &r.values[2]);
}
template <auto Export>
int32_t Four(Readout& r) {
    // A call may fill more values than its reading uses: GetWiFiStatus has four outputs, of which
    // the items and metrics take values 0 and 1. All four still need a place to be written to.
    return Export(&r.values[0], &r.values[1], &r.values[2], &r.values[3]);
}

int32_t LibraryVersion(Readout& r) {
    // The call is made for its two outputs, which VersionPair joins with a dot. The fixed
    // RC_SUCCESS gives it the shape of the other reading functions.
    Get_DLL_Version(&r.values[0], &r.values[1]);
    return RC_SUCCESS;
}

// The BIOS version is the computer's, not the board's: when it cannot be read it is
// shown as unknown rather than as a failure.
int32_t BiosVersion(Readout& r) {
    std::array<char, v::kBiosVersionBytes> text{};
    // The text is stored only when the call reports success; otherwise r.text stays as the caller
    // passed it.
    if (Get_BIOS_Version(text.data(), static_cast<int32_t>(text.size()))) r.text = text.data();
    return RC_SUCCESS;
}

// Port n (1 to 8) powered at value n - 1.
int32_t PortPower(Readout& r) {
    uint8_t states = 0;
    const int32_t result = GetPOEStatus(&states);
    // One byte holds the state of every port, so a single call serves them all: port 3 ends up in
    // values[2]. The loop runs whatever the result was, so the values mean something only when the
    // returned result is RC_SUCCESS.
    for (int32_t port = 1; port <= v::kPoePorts; ++port)
        r.values[static_cast<std::size_t>(port - 1)] = v::PoePortPowered(states, port);
    return result;
}

// Detection and class of port n at values 2(n - 1) and 2(n - 1) + 1.
int32_t PortLinks(Readout& r) {
    std::array<uint8_t, v::kPoePorts> record{};
    const int32_t result = GetAllPortLinkStatus(record.data());
    // One byte of the record packs both codes of a port. Port 3, at index 2, fills values 4 and 5;
    // PoeReadings picks them up again as 2 * port and 2 * port + 1, so the two places must change
    // together.
    for (std::size_t port = 0; port < record.size(); ++port) {
        r.values[2 * port] = v::PoeDetectionCode(record[port]);
        r.values[2 * port + 1] = v::PoeClassCode(record[port]);
    }
    return result;
}

// X, Y and Z.
int32_t GsensorAxes(Readout& r) {
    std::array<uint8_t, v::kAxisBytes> bytes{};
    // AxesReading spells the register and the count of this call as literal numbers in its name.
    // They do not follow these constants by themselves, so a change here needs one there.
    const int32_t result = GetGsensorData(v::kFirstAxisRegister, bytes.data(), static_cast<int32_t>(bytes.size()));
    std::ranges::copy(v::DecodeAxes(bytes), r.values.begin());
    return result;
}

// ---- Samples ----

// The value at `index` times `scale`.
Metric Gauge(std::string name, std::string help, std::size_t index, double scale = 1, std::string labels = {}) {
    // A sample comes out for whatever value the call gave, with no check of its range. The scale
    // turns the board's unit into the metric's: 24150 mV times 0.001 is sampled as 24.15 volts.
    // Index and scale are captured by value, because the metric outlives this call.
    return {std::move(name), std::move(help), std::move(labels),
            [index, scale](const Readout& r) -> std::optional<double> { return r.values[index] * scale; }};
}

// A switch or level: 1 or 0; another value gives no sample.
Metric Flag(std::string name, std::string help, std::size_t index, std::string labels = {}) {
    return {std::move(name), std::move(help), std::move(labels), [index](const Readout& r) -> std::optional<double> {
                const int32_t value = r.values[index];
                if (value != 0 && value != 1) return std::nullopt;
                return value;
            }};
}

// The value of a code in a table of numbers, times `scale`; an undefined code gives no sample.
Metric TableGauge(std::string name, std::string help, std::size_t index, std::span<const int32_t> table,
                  double scale = 1) {
    // The lambda keeps `table` as a span, a view without a copy, so the table must live as long as
    // the metric. The callers pass tables at namespace scope, which last for the whole run; a
    // local one would leave the view dangling.
    return {std::move(name), std::move(help), {}, [index, table, scale](const Readout& r) -> std::optional<double> {
                const auto value = v::ValueOf(table, r.values[index]);
                if (!value) return std::nullopt;
                return *value * scale;
            }};
}

// Label("port", 3) gives port="3".
std::string Label(std::string_view name, int value) { return LabelPair(name, std::to_string(value)); }

// A coded state with a name, as Prometheus counts states: one sample of 1 whose labels
// name the state and give its code (`state`="Charge Now",code="2"); an undefined code is
// "undefined".
Metric NamedState(std::string name, std::string help, std::size_t index, std::string_view label,
                  std::span<const std::string_view> names, std::string labels = {}) {
    // `label` and `names` are kept as views, so callers must pass string literals and
    // namespace-scope tables, not temporaries. The labels are worked out from each readout,
    // because the state is in the label and the sample's value is a constant 1.
    return {std::move(name), std::move(help), std::move(labels),
            [](const Readout&) -> std::optional<double> { return 1; },
            [index, label, names](const Readout& r) {
                // The code has a label of its own so that undefined states stay apart: two codes
                // outside the table both read "undefined", but one carries, say, code="7" and the
                // other code="9". The fixed labels in `labels`, such as the port, are separate
                // from the ones made here.
                const int32_t code = r.values[index];
                const auto state = v::NameOf(names, code);
                return LabelPair(label, state ? *state : "undefined") + "," + LabelPair("code", std::to_string(code));
            }};
}

// One label of morvane_board_info (or another info metric): the text the item shows.
Metric InfoLabel(std::string metric, std::string help, std::string_view label, Presentation shown) {
    // The label's text comes from the same kind of Presentation an item uses, so the metric and
    // the display agree. Its last field, `true`, is set for info metrics and left at its default
    // by the other builders here. Several readings give one label each under the same metric name,
    // since each version comes from its own call.
    return {std::move(metric),
            std::move(help),
            {},
            [](const Readout&) -> std::optional<double> { return 1; },
            [label, shown](const Readout& r) { return LabelPair(label, shown.show(r).text); },
            true};
}

// Shared by the version readings and by the PoE firmware reading in PoeReadings, which add to the
// same metric: in Prometheus' text format a metric name has a single help text.
constexpr std::string_view kBoardInfoHelp =
    "The versions of the library, the BIOS, the MCU firmware, the board's PCB and the PoE controller's firmware";
Metric BoardInfo(std::string_view label, Presentation shown) {
    return InfoLabel("morvane_board_info", std::string(kBoardInfoHelp), label, std::move(shown));
}
Metric BatteryModuleInfo(std::string_view label, Presentation shown) {
    return InfoLabel("morvane_battery_module_info", "The versions of the battery module's firmware and hardware", label,
                     std::move(shown));
}

// ---- Items ----

// Items "<label> 1" to "<label> count" at keys "<key>1" ..., value n - 1 each.
std::vector<Item> Numbered(std::string_view label, std::string_view key, int32_t count,
                           Presentation (*show)(std::size_t)) {
    // `show` is a plain function from a value index to a Presentation, such as Level or Switch.
    // For "GPO" and "/gpo" the second turn makes item "GPO 2" at key "/gpo2", showing value 1.
    // `count` must not be larger than the number of values the reading function fills, or an item
    // would show a value the call did not set.
    std::vector<Item> items;
    for (int32_t i = 0; i < count; ++i) {
        const std::string number = std::to_string(i + 1);
        items.push_back(
            {std::string(label) + " " + number, std::string(key) + number, show(static_cast<std::size_t>(i))});
    }
    return items;
}

// Samples `name`{`label`="1"} ... of values 0 to count - 1.
std::vector<Metric> NumberedFlags(std::string_view name, std::string_view help, std::string_view label, int32_t count) {
    std::vector<Metric> metrics;
    // The value index counts from 0 and the label from 1, to match the item names of Numbered:
    // value 0 is sampled under output="1", the one shown as "GPO 1".
    for (int32_t i = 0; i < count; ++i) {
        metrics.push_back(Flag(std::string(name), std::string(help), static_cast<std::size_t>(i), Label(label, i + 1)));
    }
    return metrics;
}

// The SIM card a WWAN module uses: "SIM card 3"; JSON the card's number beside the
// selection code.
Presentation SimCard(int32_t module) {
    // The two suffixes name the JSON members in the same order as the values in Shown and as
    // `members` on the way back: first the card, then the selection code. All three lists must
    // keep that order.
    return {{"", "_code"},
            [module](const Readout& r) {
                const int32_t selection = r.values[0];
                const auto card = v::SimCardOf(module, selection);
                // An undefined selection is not hidden. The text carries its number, and JSON gets
                // null for the card beside the code: an undefined 9 reads "undefined (9)" with the
                // members null and 9.
                if (!card) return Shown{"undefined (" + std::to_string(selection) + ")", {nullptr, selection}};
                return Shown{"SIM card " + std::to_string(*card), {*card, selection}};
            },
            [](std::span<const nlohmann::ordered_json> members, Readout& r) {
                // Only the selection code is read back, since the card follows from it and the
                // module, and may be null. The readout is changed after the checks have passed, so
                // a rejected input leaves it as it was.
                if (members.size() < 2 || !members[1].is_number_integer()) return false;
                r.values[0] = members[1].get<int32_t>();
                return true;
            }};
}

// Two version numbers as "major.minor".
Presentation VersionPair() {
    return {{""},
            [](const Readout& r) {
                // JSON gets the pair as a string too. As a number, version 3.10 would be the same
                // as 3.1.
                const std::string text = std::to_string(r.values[0]) + "." + std::to_string(r.values[1]);
                return Shown{text, {text}};
            },
            [](std::span<const nlohmann::ordered_json> members, Readout& r) {
                char end = 0;
                // The closing %c catches anything after the minor number. "3.14" fills two fields
                // and is accepted, "3.14b" fills three and "3" only one, so both are refused.
                // sscanf stores as it goes, so on false the two values may already be overwritten
                // and must not be used.
                return !members.empty() && members[0].is_string() &&
                       std::sscanf(members[0].get<std::string>().c_str(), "%d.%d%c", &r.values[0], &r.values[1],
                                   &end) == 2;
            }};
}

// A level outside the table gives no text at all rather than invented voltages; Coded receives the
// function and has to deal with the empty result. The level selects one row, whose four millivolt
// figures appear as start-up and shut-down of the 12 V system, then of the 24 V system in
// brackets.
std::optional<std::string> ProtectionText(int32_t level) {
    const auto row = v::ValueOf(v::kProtectionLevels, level);
    if (!row) return std::nullopt;
    return "level " + std::to_string(level) + ": start-up " + VoltsText(row->startup_12v_mv) + ", shut-down " +
           VoltsText(row->shutdown_12v_mv) + " (24 V system: " + VoltsText(row->startup_24v_mv) + ", " +
           VoltsText(row->shutdown_24v_mv) + ")";
}

// Same pattern as ProtectionText, but with high before low, and the code itself is not part of the
// text. The metric of the same call does give the code.
std::optional<std::string> ThresholdText(int32_t range) {
    const auto row = v::ValueOf(v::kBatteryThresholdRanges, range);
    if (!row) return std::nullopt;
    return "high " + VoltsText(row->high_12v_mv) + ", low " + VoltsText(row->low_12v_mv) +
           " (24 V system: " + VoltsText(row->high_24v_mv) + ", " + VoltsText(row->low_24v_mv) + ")";
}

// The metric of ExBat_GetPowerType reads the same table through TableGauge, so the item and the
// sample give the same volts, and a mode the table lacks gives neither a voltage here nor a sample
// there.
std::optional<std::string> PowerModeText(int32_t mode) {
    const auto volts = v::ValueOf(v::kBatteryPowerModeVolts, mode);
    if (!volts) return std::nullopt;
    return std::to_string(*volts) + " V";
}

// People count ports from 1, the keys index them from 0: for port 0 the label is "Port 1", while
// PortKey(0, "class") is "/ports/0/class".
std::string PortLabel(std::size_t port) { return "Port " + std::to_string(port + 1); }
std::string PortKey(std::size_t port, std::string_view member) {
    return "/ports/" + std::to_string(port) + "/" + std::string(member);
}

// ---- Readings, by the call that makes them ----

std::vector<Reading> VersionReadings() {
    // A version is shown as an item and again as a label of the info metric. The two presentations
    // are built separately from the same arguments, so a change to one, such as another prefix,
    // must be made to the other or the display and the metric disagree.
    return {
        {"Get_DLL_Version",
         LibraryVersion,
         {{"Library", "/library", VersionPair()}},
         {BoardInfo("library", VersionPair())}},
        {"Get_BIOS_Version", BiosVersion, {{"BIOS", "/bios", TextOrUnknown()}}, {BoardInfo("bios", TextOrUnknown())}},
        {"GetMCUVersion",
         One<GetMCUVersion>,
         {{"MCU firmware", "/mcu_firmware", Release(0, v::kMcuFirmwarePrefix)}},
         {BoardInfo("mcu_firmware", Release(0, v::kMcuFirmwarePrefix))}},
        {"GetHWVersion",
         One<GetHWVersion>,
         {{"PCB revision", "/pcb_revision", RevisionLetter(0)}},
         {BoardInfo("pcb", RevisionLetter(0))}},
        {"GetDTPVersion",
         One<GetDTPVersion>,
         {{"MCU DTP", "/mcu_dtp", Integer(0)}},
         {BoardInfo("mcu_dtp", Integer(0))}},
        {"GetBLVersion",
         One<GetBLVersion>,
         {{"MCU boot loader", "/mcu_boot_loader", Integer(0)}},
         {BoardInfo("mcu_boot_loader", Integer(0))}},
    };
}

// Voltage arrives in millivolts, which the key's "_mv" states. The metric converts to volts, as
// Prometheus prefers base units: 12600 is sampled as 12.6.
std::vector<Reading> SystemReadings() {
    return {
        {"GetIgnitionStatus",
         One<GetIgnitionStatus>,
         {{"Ignition", "/ignition", Switch(0)}},
         {Flag("morvane_ignition_on", "1 when the vehicle's ignition is on", 0)}},
        {"GetSupplyVoltage",
         One<GetSupplyVoltage>,
         {{"Input voltage", "/input_voltage_mv", Scaled(0, 1000, 1, "V")}},
         {Gauge("morvane_input_voltage_volts", "Input voltage of the computer's power supply", 0, 0.001)}},
        {"GetInputFrequency",
         One<GetInputFrequency>,
         {{"Input frequency", "/input_frequency_hz", Integer(0, "Hz")}},
         {Gauge("morvane_input_frequency_hertz", "Frequency of the board's frequency input", 0)}},
        {"GetPowerType",
         One<GetPowerType>,
         {{"Power type", "/power_type", Named(0, v::kPowerTypes)}},
         {NamedState("morvane_power_type", "The board's power input type", 0, "type", v::kPowerTypes)}},
    };
}

// One call gives both figures: value 0 is the switch, value 1 the time-out in seconds. The
// time-out is sampled even while the watchdog is off, so the two metrics have to be read together.
std::vector<Reading> WatchdogReadings() {
    return {
        {"GetWatchdogConfig",
         Two<GetWatchdogConfig>,
         {{"Watchdog", "/enabled", Switch(0)}, {"Time-out", "/timeout_s", Integer(1, "s")}},
         {Flag("morvane_watchdog_enabled", "1 when the board's hardware watchdog is enabled", 0),
          Gauge("morvane_watchdog_timeout_seconds", "Time-out of the hardware watchdog", 1)}},
    };
}

// Four calls add samples to morvane_radio_on, told apart by their radio and module labels. They
// share this help text so that the name keeps a single one.
constexpr std::string_view kRadioHelp = "1 when the radio module is switched on";

// GetWWANStatus puts the wake-up switch of module 1 between the two module switches. Module 2 is
// therefore value 2 and not value 1, unlike GetWiFiStatus, where the modules are values 0 and 1.
std::vector<Reading> RadioReadings() {
    return {
        {"GetWWANStatus",
         Three<GetWWANStatus>,
         {{"WWAN 1", "/wwan1", Switch(0)},
          {"WWAN 1 wake-up", "/wwan1_wakeup", Switch(1)},
          {"WWAN 2", "/wwan2", Switch(2)}},
         {Flag("morvane_radio_on", std::string(kRadioHelp), 0, "radio=\"wwan\",module=\"1\""),
          Flag("morvane_radio_on", std::string(kRadioHelp), 2, "radio=\"wwan\",module=\"2\""),
          Flag("morvane_wwan_wakeup_enabled", "1 when the WWAN module may wake the computer", 1, "module=\"1\"")}},
        {"GetWiFiStatus",
         Four<GetWiFiStatus>,
         {{"WiFi 1", "/wifi1", Switch(0)}, {"WiFi 2", "/wifi2", Switch(1)}},
         {Flag("morvane_radio_on", std::string(kRadioHelp), 0, "radio=\"wifi\",module=\"1\""),
          Flag("morvane_radio_on", std::string(kRadioHelp), 1, "radio=\"wifi\",module=\"2\"")}},
        {"GetBTStatus",
         One<GetBTStatus>,
         {{"Bluetooth", "/bluetooth", Switch(0)}},
         {Flag("morvane_radio_on", std::string(kRadioHelp), 0, "radio=\"bluetooth\",module=\"1\"")}},
        {"GetGPSStatus",
         One<GetGPSStatus>,
         {{"GPS", "/gps", Switch(0)}},
         {Flag("morvane_radio_on", std::string(kRadioHelp), 0, "radio=\"gps\",module=\"1\"")}},
    };
}

std::vector<Reading> SimReadings() {
    std::vector<Reading> readings;
    // The argument is part of the call's name, so the two readings stay distinct as
    // "GetSIMCardStatus(0)" and "GetSIMCardStatus(1)".
    for (int32_t module = 0; module < 2; ++module) {
        // The call takes the module's index from 0, while labels and keys use the number the
        // routing table gives it.
        const int32_t number = v::kSimRouting[static_cast<std::size_t>(module)].number;
        readings.push_back(
            {"GetSIMCardStatus(" + std::to_string(module) + ")",
             [module](Readout& r) { return GetSIMCardStatus(module, &r.values[0]); },
             {{"SIM of WWAN " + std::to_string(number), "/sim_card_wwan" + std::to_string(number), SimCard(module)}},
             {{"morvane_sim_card", "The SIM card a WWAN module uses", Label("wwan", number),
               [module](const Readout& r) -> std::optional<double> {
                   // The sample is the card's number, not the selection code, because the same
                   // code is resolved per module. An undefined selection leaves the sample out,
                   // while the item still shows the code.
                   const auto card = v::SimCardOf(module, r.values[0]);
                   if (!card) return std::nullopt;
                   return *card;
               }}}});
    }
    return readings;
}

// MakeSections looks these readings up by the call's name to build sections such as "gpo" and
// "usb". A name changed here must be changed there too, or Pick throws. In the numbered groups the
// same vocabulary count drives the items and the metrics, so both cover the same outputs.
std::vector<Reading> IoReadings() {
    return {
        {"GetMDOStatus", Four<GetMDOStatus>, Numbered("GPO", "/gpo", v::kDigitalOutputs, Level),
         NumberedFlags("morvane_digital_output_high", "1 when the digital output GPO is high", "output",
                       v::kDigitalOutputs)},
        {"GetMDIStatus", Four<GetMDIStatus>, Numbered("GPI", "/gpi", v::kDigitalInputs, Level),
         NumberedFlags("morvane_digital_input_high", "1 when the digital input GPI is high", "input",
                       v::kDigitalInputs)},
        {"GetProgramLEDStatus", Four<GetProgramLEDStatus>, Numbered("LED", "/led", v::kProgrammableLeds, Switch),
         NumberedFlags("morvane_led_on", "1 when the programmable LED is on", "led", v::kProgrammableLeds)},
        {"GetUSBStatus", Three<GetUSBStatus>, Numbered("USB", "/usb", v::kUsbSwitches, Switch),
         NumberedFlags("morvane_usb_on", "1 when the USB switch is on", "switch", v::kUsbSwitches)},
        {"GetWakeOnLanStatus",
         One<GetWakeOnLanStatus>,
         {{"Wake-on-LAN", "/wake_on_lan", Switch(0)}},
         {Flag("morvane_wake_on_lan_enabled", "1 when Wake-on-LAN is enabled", 0)}},
        {"GetExternal12VStatus",
         One<GetExternal12VStatus>,
         {{"External 12 V", "/external_12v", Switch(0)}},
         {Flag("morvane_external_12v_on", "1 when the external 12 V output is on", 0)}},
        {"GetPCIE_SATA_Mode",
         One<GetPCIE_SATA_Mode>,
         {{"Mini-PCIe CN9", "/pcie_mode", Named(0, v::kCn9Modes)}},
         {NamedState("morvane_pcie_mode", "Type of the mini-PCIe slot CN9", 0, "mode", v::kCn9Modes)}},
    };
}

// GetDelayTimeOption gives the two delay codes first and the two switches after them: power-off
// uses values 0 and 2, power-on values 1 and 3. A switch and its delay share one label but have
// separate keys. The delay is sampled from its table even when the switch is off. The alarm's time
// and its switch come from two calls, which is why the "alarm" section picks both.
std::vector<Reading> PowerReadings() {
    return {
        {"GetStartupShutdownOption",
         One<GetStartupShutdownOption>,
         {{"Low-battery protection", "/protection_level", Coded(0, ProtectionText)}},
         {Gauge("morvane_low_battery_protection_level", "Low-battery protection level, 0 to 3", 0)}},
        {"GetDelayTimeOption",
         Four<GetDelayTimeOption>,
         {{"Delayed power-off", "/delay_off", Switch(2)},
          {"Delayed power-off", "/power_off_delay", Duration(0, v::kPowerOffDelaySeconds)},
          {"Delayed power-on", "/delay_on", Switch(3)},
          {"Delayed power-on", "/power_on_delay", Duration(1, v::kPowerOnDelaySeconds)}},
         {Flag("morvane_power_off_delay_enabled", "1 when the delayed power-off is on", 2),
          TableGauge("morvane_power_off_delay_seconds", "Delay of the delayed power-off", 0, v::kPowerOffDelaySeconds),
          Flag("morvane_power_on_delay_enabled", "1 when the delayed power-on is on", 3),
          TableGauge("morvane_power_on_delay_seconds", "Delay of the delayed power-on", 1, v::kPowerOnDelaySeconds)}},
        {"GetAlarmTimer",
         Three<GetAlarmTimer>,
         {{"Wake-up alarm", "/alarm", TimeOfDayAt(0)}},
         {{"morvane_wakeup_alarm_time_seconds",
           "Time of day of the RTC wake-up alarm, in seconds after midnight",
           {},
           [](const Readout& r) -> std::optional<double> {
               // Hours, minutes and seconds at values 0 to 2: 06:30:15 gives (6 * 60 + 30) * 60 +
               // 15 = 23415.
               return (r.values[0] * 60 + r.values[1]) * 60 + r.values[2];
           }}}},
        {"GetRTCStatus",
         One<GetRTCStatus>,
         {{"Wake-up alarm", "/alarm_enabled", Switch(0)}},
         {Flag("morvane_wakeup_alarm_enabled", "1 when the RTC wake-up alarm is enabled", 0)}},
    };
}

// Items and samples both rely on GsensorAxes storing X, Y and Z at values 0, 1 and 2. MakeSections
// calls this twice, for the status and for the "axes" section, and gets an independent reading
// each time.
Reading AxesReading() {
    std::vector<Metric> metrics;
    const std::array<std::string_view, 3> axes{"x", "y", "z"};
    for (std::size_t i = 0; i < axes.size(); ++i) {
        // The scale of 1 leaves the raw sample as it is; it is spelled out to reach the labels
        // parameter behind it.
        metrics.push_back(Gauge("morvane_gsensor_acceleration_raw",
                                "The G-sensor's sample of an axis, in the chip's units", i, 1,
                                "axis=\"" + std::string(axes[i]) + "\""));
    }
    return {"GetGsensorData(50, 6)",
            GsensorAxes,
            {{"X", "/x", Integer(0)}, {"Y", "/y", Integer(1)}, {"Z", "/z", Integer(2)}},
            std::move(metrics)};
}

// The order here is the order of the "battery" section, so the state call has to stay at the
// front. Keys such as "/ignition" repeat those of the system readings and are distinct only within
// their section, while the metric names carry "battery" to keep them apart. Scales bring values to
// base units: a current of -1500 mA is sampled as -1.5, a capacity of 85 % as 0.85. Pick finds the
// outputs and the two delay calls by name for the smaller battery sections.
std::vector<Reading> BatteryReadings() {
    return {
        // First: a module that is not fitted fails here at once.
        {"ExBat_GetBackupBatteryStatus",
         One<ExBat_GetBackupBatteryStatus>,
         {{"State", "/state", Named(0, v::kBatteryStates)}},
         {NamedState("morvane_battery_state", "State of the battery module", 0, "state", v::kBatteryStates)}},
        {"ExBat_GetMCUVersion",
         One<ExBat_GetMCUVersion>,
         {{"Firmware", "/firmware", Release(0, v::kBatteryFirmwarePrefix)}},
         {BatteryModuleInfo("firmware", Release(0, v::kBatteryFirmwarePrefix))}},
        {"ExBat_GetHWVersion",
         One<ExBat_GetHWVersion>,
         {{"Hardware revision", "/hw_revision", RevisionLetter(0)}},
         {BatteryModuleInfo("hardware", RevisionLetter(0))}},
        {"ExBat_GetDTPVersion",
         One<ExBat_GetDTPVersion>,
         {{"DTP", "/dtp", Integer(0)}},
         {BatteryModuleInfo("dtp", Integer(0))}},
        {"ExBat_GetBLVersion",
         One<ExBat_GetBLVersion>,
         {{"Boot loader", "/boot_loader", Integer(0)}},
         {BatteryModuleInfo("boot_loader", Integer(0))}},
        {"ExBat_GetIgnitionStatus",
         One<ExBat_GetIgnitionStatus>,
         {{"Ignition", "/ignition", Switch(0)}},
         {Flag("morvane_battery_ignition_on", "1 when the battery module sees the ignition on", 0)}},
        {"ExBat_GetSupplyVoltage",
         One<ExBat_GetSupplyVoltage>,
         {{"Input voltage", "/input_voltage_mv", Scaled(0, 1000, 1, "V")}},
         {Gauge("morvane_battery_input_voltage_volts", "Input voltage at the battery module", 0, 0.001)}},
        {"ExBat_GetPowerType",
         One<ExBat_GetPowerType>,
         {{"Power mode", "/power_mode", Coded(0, PowerModeText)}},
         {TableGauge("morvane_battery_system_voltage_volts",
                     "The vehicle's system voltage the battery module is set for", 0, v::kBatteryPowerModeVolts)}},
        {"ExBat_GetPowerRange",
         One<ExBat_GetPowerRange>,
         {{"Thresholds", "/threshold_range", Coded(0, ThresholdText)}},
         {Gauge("morvane_battery_threshold_range_code", "The battery module's input-voltage threshold setting, 0 or 1",
                0)}},
        {"ExBat_GetThresholdSetting",
         Two<ExBat_GetThresholdSetting>,
         {{"Threshold setting", "/threshold1_mv", Scaled(0, 1000, 1, "V")},
          {"Threshold setting", "/threshold2_mv", Scaled(1, 1000, 1, "V")}},
         {Gauge("morvane_battery_threshold_volts", "The battery module's input-voltage thresholds", 0, 0.001,
                "threshold=\"1\""),
          Gauge("morvane_battery_threshold_volts", "The battery module's input-voltage thresholds", 1, 0.001,
                "threshold=\"2\"")}},
        {"ExBat_GetMDOStatus", Two<ExBat_GetMDOStatus>, Numbered("GPO", "/mdo", v::kBatteryOutputs, Level),
         NumberedFlags("morvane_battery_output_high", "1 when the battery module's digital output is high", "output",
                       v::kBatteryOutputs)},
        {"ExBat_GetSmartBatteryVoltage",
         One<ExBat_GetSmartBatteryVoltage>,
         {{"Battery voltage", "/battery_voltage_mv", Scaled(0, 1000, 2, "V")}},
         {Gauge("morvane_battery_voltage_volts", "Voltage of the battery in the battery module", 0, 0.001)}},
        {"ExBat_GetSmartBatteryCurrent",
         One<ExBat_GetSmartBatteryCurrent>,
         {{"Battery current", "/battery_current_ma", Integer(0, "mA")}},
         {Gauge("morvane_battery_current_amperes", "Current of the battery, positive while it charges", 0, 0.001)}},
        {"ExBat_GetSmartBatteryTemperature",
         One<ExBat_GetSmartBatteryTemperature>,
         {{"Temperature", "/temperature_c", Integer(0, "°C")}},
         {Gauge("morvane_battery_temperature_celsius", "Temperature of the battery", 0)}},
        {"ExBat_GetSmartBatteryCapacity",
         One<ExBat_GetSmartBatteryCapacity>,
         {{"Capacity", "/capacity_percent", Integer(0, "%")}},
         {Gauge("morvane_battery_capacity_ratio", "Charge of the battery, 0 to 1 (full)", 0, 0.01)}},
        {"ExBat_GetSmartBatteryStatus",
         One<ExBat_GetSmartBatteryStatus>,
         {{"Battery status word", "/status_word", Hexadecimal(0, 4)}},
         {Gauge("morvane_battery_status_word", "The smart battery's status word", 0)}},
        {"ExBat_GetDelayTimeStatus",
         One<ExBat_GetDelayTimeStatus>,
         {{"Delay time", "/delay_time", Duration(0, v::kBatteryDelaySeconds)}},
         {TableGauge("morvane_battery_delay_seconds",
                     "How long the battery module runs the computer once the input power is lost", 0,
                     v::kBatteryDelaySeconds)}},
        {"ExBat_GetDelayTimeNow",
         One<ExBat_GetDelayTimeNow>,
         {{"Delay time counting", "/delay_count_s", Integer(0, "s")}},
         {Gauge("morvane_battery_delay_count_seconds", "The battery module's running delay count", 0)}},
    };
}

std::vector<Reading> PoeReadings() {
    std::vector<Reading> readings = {
        {"GetPSEFWVersion",
         Two<GetPSEFWVersion>,
         {{"Firmware", "/firmware", VersionPair()}},
         {BoardInfo("poe_firmware", VersionPair())}},
        {"GetPSETemperature",
         Two<GetPSETemperature>,
         {{"Temperatures", "/temperature1_c", Integer(0, "°C")}, {"Temperatures", "/temperature2_c", Integer(1, "°C")}},
         {Gauge("morvane_poe_temperature_celsius", "Temperatures of the PoE controller", 0, 1, "sensor=\"1\""),
          Gauge("morvane_poe_temperature_celsius", "Temperatures of the PoE controller", 1, 1, "sensor=\"2\"")}},
        {"GetTotalConsumption",
         One<GetTotalConsumption>,
         {{"Total output", "/total_output_w", Integer(0, "W")}},
         {Gauge("morvane_poe_total_power_watts", "Output power of all PoE ports together", 0)}},
    };
    // These two calls each cover all ports, so there is one reading for each, started empty and
    // filled port by port below. Power consumption is asked per port instead and gets a reading
    // per port.
    Reading power{"GetPOEStatus", PortPower, {}};
    Reading links{"GetAllPortLinkStatus", PortLinks, {}};
    for (std::size_t port = 0; port < v::kPoePorts; ++port) {
        // `port` counts from 0 for value indexes and keys, `number` from 1 for the labels of the
        // metrics.
        const int32_t number = static_cast<int32_t>(port + 1);
        const std::string label = Label("port", number);
        // Value `port` is where PortPower puts the state of port number port + 1.
        power.items.push_back({PortLabel(port), PortKey(port, "powered"), TwoState(port, "power off", "power on")});
        power.metrics.push_back(Flag("morvane_poe_port_powered", "1 when the PoE port gives power", port, label));
        // The indexes mirror the layout PortLinks writes: detection at the even value, class at
        // the odd one after it.
        links.items.push_back({PortLabel(port), PortKey(port, "detection"), Named(2 * port, v::kPoeDetections)});
        links.items.push_back({PortLabel(port), PortKey(port, "class"), Named(2 * port + 1, v::kPoeClasses)});
        links.metrics.push_back(NamedState("morvane_poe_port_detection", "Detection result of the PoE port", 2 * port,
                                           "detection", v::kPoeDetections, label));
        links.metrics.push_back(NamedState("morvane_poe_port_class", "Class of the powered device on the PoE port",
                                           2 * port + 1, "class", v::kPoeClasses, label));
    }
    // From here on the push order fixes the order within the section: the power states, then one
    // consumption reading per port, then the links. `power` and `links` are complete by now and
    // are not used again, so they can be moved.
    readings.push_back(std::move(power));
    for (std::size_t port = 0; port < v::kPoePorts; ++port) {
        const int32_t number = static_cast<int32_t>(port + 1);
        // `number` is captured by value because the lambda runs long after this turn of the loop
        // has ended. The name carries it too, as in "GetPortPowerConsumption(3)", which keeps the
        // readings of the ports apart.
        readings.push_back(
            {"GetPortPowerConsumption(" + std::to_string(number) + ")",
             [number](Readout& r) { return GetPortPowerConsumption(number, &r.values[0]); },
             {{PortLabel(port), PortKey(port, "output_w"), Integer(0, "W")}},
             {Gauge("morvane_poe_port_power_watts", "Output power of the PoE port", 0, 1, Label("port", number))}});
    }
    readings.push_back(std::move(links));
    return readings;
}

// The readings of `all` that `calls` name, in the order of `calls`.
std::vector<Reading> Pick(const std::vector<Reading>& all, std::initializer_list<std::string_view> calls) {
    std::vector<Reading> picked;
    for (const std::string_view call : calls) {
        // The readings are copied, so the full list stays usable for the status section and for
        // further picks. The outer loop runs over `calls`, which gives the result their order.
        for (const Reading& reading : all) {
            if (reading.call == call) picked.push_back(reading);
        }
    }
    // A misspelt name finds nothing and leaves the result one short; a name two readings share
    // makes it one too long. Either is a mistake in the tables, and it surfaces at the first use
    // of BoardSection, whatever key was asked for.
    if (picked.size() != calls.size()) throw std::logic_error("a section names a call no reading makes");
    return picked;
}

// The order of the status parts is kept here because the map of sections is sorted by key and
// cannot give it. Each entry must also be a key in MakeSections, or BoardSection throws for it.
// The count is part of the type: removing an entry without lowering it would leave an empty key at
// the end.
constexpr std::array<std::string_view, 9> kStatusKeys{"versions", "system",  "watchdog", "radios", "io",
                                                      "power",    "gsensor", "battery",  "poe"};

std::map<std::string, Section, std::less<>> MakeSections() {
    // Not const, since the SIM readings are appended: the status shows them among the radios,
    // while `sims` stays separate for the "sim" section.
    std::vector<Reading> radios = RadioReadings();
    const std::vector<Reading> sims = SimReadings();
    radios.insert(radios.end(), sims.begin(), sims.end());
    const std::vector<Reading> io = IoReadings();
    const std::vector<Reading> power = PowerReadings();
    const std::vector<Reading> battery = BatteryReadings();
    // Register 0 is read by itself and takes entry 0 of the "/registers" list. The block after the
    // reserved registers continues at entry 1, so the list has no gap although the register
    // numbers do.
    const Reading device_id = GsensorRegisterReading(0, 1, 0);
    // The number of registers after the last reserved one, up to and including the last: if these
    // were 5 and 9, the reading would start at 6 and take 9 - 5 = 4 registers, 6 to 9.
    const int32_t settings = v::kLastGsensorRegister - v::kLastReservedRegister;
    const Reading registers = GsensorRegisterReading(v::kLastReservedRegister + 1, settings, 1);

    // The shared lists are copied into the sections, as later entries still pick from them. A key
    // of two words, such as "battery gpo", is one string with a single space and must be asked for
    // in exactly that form.
    std::vector<Section> sections = {
        // The parts of the status.
        {"versions", "Versions", VersionReadings()},
        {"system", "System", SystemReadings()},
        {"watchdog", "Watchdog", WatchdogReadings()},
        {"radios", "Radios", radios},
        {"io", "Inputs and outputs", io},
        {"power", "Power", power},
        {"gsensor", "G-sensor", {AxesReading(), device_id, registers}},
        {"battery", "Battery module", battery, true},
        {"poe", "PoE", PoeReadings()},
        // What the nouns show on their own.
        {"axes", "G-sensor axes", {AxesReading()}},
        {"wwan", "WWAN", Pick(radios, {"GetWWANStatus"})},
        {"wifi", "WiFi", Pick(radios, {"GetWiFiStatus"})},
        {"bluetooth", "Bluetooth", Pick(radios, {"GetBTStatus"})},
        {"gps", "GPS", Pick(radios, {"GetGPSStatus"})},
        {"sim", "SIM routing", sims},
        {"gpo", "Digital outputs", Pick(io, {"GetMDOStatus"})},
        {"gpi", "Digital inputs", Pick(io, {"GetMDIStatus"})},
        {"led", "Programmable LEDs", Pick(io, {"GetProgramLEDStatus"})},
        {"usb", "USB", Pick(io, {"GetUSBStatus"})},
        {"wake-on-lan", "Wake-on-LAN", Pick(io, {"GetWakeOnLanStatus"})},
        {"external-12v", "External 12 V", Pick(io, {"GetExternal12VStatus"})},
        {"pcie-mode", "Mini-PCIe CN9", Pick(io, {"GetPCIE_SATA_Mode"})},
        {"protection", "Low-battery protection", Pick(power, {"GetStartupShutdownOption"})},
        {"delay", "Delayed power-off and power-on", Pick(power, {"GetDelayTimeOption"})},
        {"alarm", "Wake-up alarm", Pick(power, {"GetAlarmTimer", "GetRTCStatus"})},
        {"battery gpo", "Battery module outputs", Pick(battery, {"ExBat_GetMDOStatus"})},
        {"battery delay", "Battery module delay", Pick(battery, {"ExBat_GetDelayTimeStatus", "ExBat_GetDelayTimeNow"})},
    };
    // std::less<> lets BoardSection search with a string_view without making a std::string first.
    std::map<std::string, Section, std::less<>> by_key;
    // The key is copied before the section is moved from: std::move is only a cast, and the map's
    // pair builds its first member first. emplace keeps the earlier of two equal keys and drops
    // the later without a word, so keys in the list must be unique.
    for (Section& section : sections) by_key.emplace(section.key, std::move(section));
    return by_key;
}

}  // namespace

const Section& BoardSection(std::string_view key) {
    // Built once, on the first call, which C++ also guarantees when threads arrive together.
    // Nothing changes the map afterwards, so a returned reference stays good until the program
    // ends. If building throws, the next call tries again.
    static const std::map<std::string, Section, std::less<>> sections = MakeSections();
    const auto found = sections.find(key);
    if (found == sections.end()) throw std::out_of_range("no board section " + std::string(key));
    return found->second;
}

// The span points at a constant with static storage, so callers may keep it.
std::span<const std::string_view> StatusSectionKeys() { return kStatusKeys; }

// Makes one reading of `count` consecutive registers from `first`, with one item per register and
// no metrics. `first_entry` is the position of the first item in the "/registers" list, so that
// several readings can fill one list.
Reading GsensorRegisterReading(int32_t first, int32_t count, std::size_t first_entry) {
    Reading reading{"GetGsensorData(" + std::to_string(first) + ", " + std::to_string(count) + ")",
                    [first, count](Readout& r) {
                        // `count` must not exceed these 128 bytes, nor the number of values a
                        // Readout holds.
                        std::array<uint8_t, 128> bytes{};
                        const int32_t result = GetGsensorData(first, bytes.data(), count);
                        // Bytes are widened without a sign, so a register reads 0 to 255. The copy
                        // also runs after a failed call; the returned result tells whether the
                        // values count.
                        for (int32_t i = 0; i < count; ++i)
                            r.values[static_cast<std::size_t>(i)] = bytes[static_cast<std::size_t>(i)];
                        return result;
                    },
                    {}};
    for (int32_t i = 0; i < count; ++i) {
        const int32_t number = first + i;
        // A register the vocabulary does not know is still listed, as "Reserved" with an empty
        // access, so that the items match the bytes one to one.
        const v::GsensorRegister* known = v::FindGsensorRegister(number);
        const std::string name(known ? known->name : "Reserved");
        const std::string access = !known ? "" : known->access == v::RegisterAccess::kReadOnly ? "R" : "R/W";
        const auto index = static_cast<std::size_t>(i);
        // With first_entry 1, the third register of the block (i = 2) goes to "/registers/3",
        // whatever its register number is.
        const std::string key = "/registers/" + std::to_string(first_entry + index);
        // The lambdas own copies of the name and access texts, since they run after this function
        // has returned.
        reading.items.push_back({std::to_string(number) + " " + name,
                                 key,
                                 {{"/register", "/name", "/access", "/value"},
                                  [number, name, access, index](const Readout& r) {
                                      const int32_t value = r.values[index];
                                      char hex[8];
                                      // A register byte needs five characters, "0xFF" and the
                                      // terminator; snprintf stays within the buffer for any
                                      // value.
                                      std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(value));
                                      // The display shows the value in hexadecimal, while JSON
                                      // gets it as a plain number. The members follow the order of
                                      // the suffixes above.
                                      return Shown{hex, {number, name, access, value}};
                                  },
                                  [index](std::span<const nlohmann::ordered_json> members, Readout& r) {
                                      // Only the fourth member, "/value", is read back. Number,
                                      // name and access come from the captures when the item is
                                      // shown, so what the input says about them has no effect.
                                      if (members.size() < 4 || !members[3].is_number_integer()) return false;
                                      r.values[index] = members[3].get<int32_t>();
                                      return true;
                                  }}});
    }
    return reading;
}

}  // namespace morvane::cli
