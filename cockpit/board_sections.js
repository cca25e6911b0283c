// What the page shows of `morvane --json status`, section by section: each row is a
// label and the items `morvane status` prints on that line, joined as it joins them.
import {
    coded, duration, hexadecimal, integer, lowHigh, onOff, powerOnOff, simCard, text, volts,
} from "./value_texts.js";

const _ = cockpit.gettext;

function numbered(label, key, count, show) {
    return Array.from({ length: count }, (_unused, i) => ({ label: `${label} ${i + 1}`, items: [show(`${key}${i + 1}`)] }));
}

export const SECTIONS = [
    {
        key: "versions",
        title: _("Versions"),
        rows: [
            { label: _("Library"), items: [text("library")] },
            { label: _("BIOS"), items: [text("bios")] },
            { label: _("MCU firmware"), items: [text("mcu_firmware")] },
            { label: _("PCB revision"), items: [text("pcb_revision")] },
            { label: _("MCU DTP"), items: [integer("mcu_dtp")] },
            { label: _("MCU boot loader"), items: [integer("mcu_boot_loader")] },
        ],
    },
    {
        key: "system",
        title: _("System"),
        rows: [
            { label: _("Ignition"), items: [onOff("ignition")] },
            { label: _("Input voltage"), items: [volts("input_voltage_mv", 1)] },
            { label: _("Input frequency"), items: [integer("input_frequency_hz", "Hz")] },
            { label: _("Power type"), items: [coded("power_type")] },
        ],
    },
    {
        key: "watchdog",
        title: _("Watchdog"),
        rows: [
            { label: _("Watchdog"), items: [onOff("enabled")] },
            { label: _("Time-out"), items: [integer("timeout_s", "s")] },
        ],
    },
    {
        key: "radios",
        title: _("Radios and SIM routing"),
        rows: [
            { label: _("WWAN 1"), items: [onOff("wwan1")] },
            { label: _("WWAN 1 wake-up"), items: [onOff("wwan1_wakeup")] },
            { label: _("WWAN 2"), items: [onOff("wwan2")] },
            { label: _("WiFi 1"), items: [onOff("wifi1")] },
            { label: _("WiFi 2"), items: [onOff("wifi2")] },
            { label: _("Bluetooth"), items: [onOff("bluetooth")] },
            { label: _("GPS"), items: [onOff("gps")] },
            { label: _("SIM of WWAN 1"), items: [simCard("sim_card_wwan1")] },
            { label: _("SIM of WWAN 2"), items: [simCard("sim_card_wwan2")] },
        ],
    },
    {
        key: "io",
        title: _("Inputs and outputs"),
        rows: [
            ...numbered(_("GPO"), "gpo", 4, lowHigh),
            ...numbered(_("GPI"), "gpi", 4, lowHigh),
            ...numbered(_("LED"), "led", 4, onOff),
            ...numbered(_("USB"), "usb", 3, onOff),
            { label: _("Wake-on-LAN"), items: [onOff("wake_on_lan")] },
            { label: _("External 12 V"), items: [onOff("external_12v")] },
            { label: _("Mini-PCIe CN9"), items: [coded("pcie_mode")] },
        ],
    },
    {
        key: "power",
        title: _("Power"),
        rows: [
            { label: _("Low-battery protection"), items: [coded("protection_level")] },
            { label: _("Delayed power-off"), items: [onOff("delay_off"), duration("power_off_delay")] },
            { label: _("Delayed power-on"), items: [onOff("delay_on"), duration("power_on_delay")] },
            { label: _("Wake-up alarm"), items: [text("alarm"), onOff("alarm_enabled")] },
        ],
    },
    {
        key: "gsensor",
        title: _("G-sensor"),
        rows: [
            { label: "X", items: [integer("x")] },
            { label: "Y", items: [integer("y")] },
            { label: "Z", items: [integer("z")] },
        ],
    },
    {
        key: "battery",
        title: _("Battery module"),
        // null in a reading when the board answers that no module is plugged in.
        absentText: _("not present"),
        rows: [
            { label: _("State"), items: [coded("state")] },
            { label: _("Firmware"), items: [text("firmware")] },
            { label: _("Hardware revision"), items: [text("hw_revision")] },
            { label: _("DTP"), items: [integer("dtp")] },
            { label: _("Boot loader"), items: [integer("boot_loader")] },
            { label: _("Ignition"), items: [onOff("ignition")] },
            { label: _("Input voltage"), items: [volts("input_voltage_mv", 1)] },
            { label: _("Power mode"), items: [coded("power_mode")] },
            { label: _("Thresholds"), items: [coded("threshold_range")] },
            { label: _("Threshold setting"), items: [volts("threshold1_mv", 1), volts("threshold2_mv", 1)] },
            ...numbered(_("GPO"), "mdo", 2, lowHigh),
            { label: _("Battery voltage"), items: [volts("battery_voltage_mv", 2)] },
            { label: _("Battery current"), items: [integer("battery_current_ma", "mA")] },
            { label: _("Temperature"), items: [integer("temperature_c", "°C")] },
            { label: _("Capacity"), items: [integer("capacity_percent", "%")] },
            { label: _("Battery status word"), items: [hexadecimal("status_word", 4)] },
            { label: _("Delay time"), items: [duration("delay_time")] },
            { label: _("Delay time counting"), items: [integer("delay_count_s", "s")] },
        ],
    },
    {
        key: "poe",
        title: _("PoE"),
        rows: [
            { label: _("Firmware"), items: [text("firmware")] },
            { label: _("Temperatures"), items: [integer("temperature1_c", "°C"), integer("temperature2_c", "°C")] },
            { label: _("Total output"), items: [integer("total_output_w", "W")] },
        ],
    },
];

export const POE_PORTS = 8;

// The columns of the PoE ports' table, each shown from one port's object.
export const POE_COLUMNS = [
    { title: _("Power"), show: powerOnOff("powered") },
    { title: _("Output"), show: integer("output_w", "W") },
    { title: _("Detection"), show: coded("detection") },
    { title: _("Class"), show: coded("class") },
];
