// The board's settings, for administrators only, grouped as `morvane` groups its
// commands. Each row of GROUPS is one control: the part and key of `morvane --json
// status` it shows, and the command that sets it. A control commits when its value is
// changed (a switch at once, a field or a list on Enter or when it loses focus, never per
// arrow key), is checked in the browser first, and is read back from the board with its
// `show` command after it is set. A notice says what is not yet saved to flash.
import { element, setHidden, setText } from "./dom.js";
import { personText, runMorvane } from "./morvane_command.js";
import { durationText } from "./value_texts.js";

const _ = cockpit.gettext;
const DONE_SHOWN_MS = 4000;
// morvane-agent reads the settings less often than the live readings (SettingsPollSec=,
// 60 s by default): a value read back after a change stands until its state agrees.
const READ_BACK_HOLD_S = 75;

const onOff = on => (on ? "on" : "off");
const lowHigh = high => (high ? "high" : "low");

// A delay as `morvane ... set` takes it: "5min" for 300 s.
const delayWord = seconds => durationText(seconds).replace(" ", "");

function toggle(label, part, key, show, args) {
    return { kind: "switch", label, part, key, show, args };
}

function numbered(label, part, key, count, show, args) {
    return Array.from({ length: count }, (_unused, i) =>
        toggle(`${label} ${i + 1}`, part, `${key}${i + 1}`, show, on => args(String(i + 1), on)));
}

// A list of the values a command takes: [text shown, word given, value read].
function choice(label, part, key, show, options, args, helper) {
    return {
        kind: "choice",
        label,
        part,
        key,
        show,
        helper,
        options: options.map(([text, word, value]) => ({ text, word, value })),
        args,
    };
}

function delayChoice(label, part, key, show, seconds, args) {
    return choice(label, part, key, show, seconds.map(s => [durationText(s), delayWord(s), s]), args);
}

const GROUPS = [
    {
        title: _("Watchdog"),
        controls: [
            toggle(_("Watchdog"), "watchdog", "enabled", ["watchdog"], on => ["watchdog", "set", on ? "--enable" : "--disable"]),
            {
                kind: "number",
                label: _("Time-out (s)"),
                part: "watchdog",
                key: "timeout_s",
                show: ["watchdog"],
                min: 3,
                max: 255,
                helper: _("From 3 to 255 seconds."),
                refused: _("Give a whole number of seconds from 3 to 255."),
                args: seconds => ["watchdog", "set", "--timeout", seconds],
            },
        ],
    },
    {
        title: _("Radios"),
        controls: [
            toggle(_("WWAN 1"), "radios", "wwan1", ["wwan"], on => ["wwan", "set", "1", onOff(on)]),
            toggle(_("WWAN 1 wake-up"), "radios", "wwan1_wakeup", ["wwan"], on => ["wwan", "set", "wakeup", onOff(on)]),
            toggle(_("WWAN 2"), "radios", "wwan2", ["wwan"], on => ["wwan", "set", "2", onOff(on)]),
            toggle(_("WiFi 1"), "radios", "wifi1", ["wifi"], on => ["wifi", "set", "1", onOff(on)]),
            toggle(_("WiFi 2"), "radios", "wifi2", ["wifi"], on => ["wifi", "set", "2", onOff(on)]),
            toggle(_("Bluetooth"), "radios", "bluetooth", ["bluetooth"], on => ["bluetooth", "set", onOff(on)]),
            toggle(_("GPS"), "radios", "gps", ["gps"], on => ["gps", "set", onOff(on)]),
        ],
    },
    {
        title: _("SIM routing"),
        controls: [
            choice(_("SIM of WWAN 1"), "radios", "sim_card_wwan1", ["sim"],
                   [[_("SIM card 2"), "2", 2], [_("SIM card 3"), "3", 3]], card => ["sim", "set", "1", card]),
            choice(_("SIM of WWAN 2"), "radios", "sim_card_wwan2", ["sim"],
                   [[_("SIM card 1"), "1", 1], [_("SIM card 2"), "2", 2]], card => ["sim", "set", "2", card]),
        ],
    },
    {
        title: _("Outputs"),
        controls: [
            ...numbered(_("GPO"), "io", "gpo", 4, ["gpo"], (n, high) => ["gpo", "set", n, lowHigh(high)]),
            toggle(_("External 12 V"), "io", "external_12v", ["external-12v"], on => ["external-12v", "set", onOff(on)]),
        ],
    },
    {
        title: _("LEDs"),
        controls: numbered(_("LED"), "io", "led", 4, ["led"], (n, on) => ["led", "set", n, onOff(on)]),
    },
    {
        title: _("USB, network and slot"),
        controls: [
            ...numbered(_("USB"), "io", "usb", 3, ["usb"], (n, on) => ["usb", "set", n, onOff(on)]),
            toggle(_("Wake-on-LAN"), "io", "wake_on_lan", ["wake-on-lan"], on => ["wake-on-lan", "set", onOff(on)]),
            choice(_("Mini-PCIe CN9"), "io", "pcie_mode", ["pcie-mode"],
                   [["SATA", "sata", "SATA"], ["PCIE", "pcie", "PCIE"]], mode => ["pcie-mode", "set", mode]),
        ],
    },
    {
        title: _("Power"),
        controls: [
            choice(_("Low-battery protection"), "power", "protection_level_code", ["protection"],
                   [0, 1, 2, 3].map(level => [cockpit.format(_("Level $0"), level), String(level), level]),
                   level => ["protection", "set", level], part => part?.protection_level ?? ""),
            toggle(_("Delayed power-off"), "power", "delay_off", ["delay"], on => ["delay", "set", "off", onOff(on)]),
            delayChoice(_("Power-off delay"), "power", "power_off_delay_s", ["delay"],
                        [20, 60, 300, 600, 1800, 3600, 21600, 64800], word => ["delay", "set", "off-delay", word]),
            toggle(_("Delayed power-on"), "power", "delay_on", ["delay"], on => ["delay", "set", "on", onOff(on)]),
            delayChoice(_("Power-on delay"), "power", "power_on_delay_s", ["delay"],
                        [10, 30, 60, 300, 600, 900, 1800, 3600], word => ["delay", "set", "on-delay", word]),
        ],
    },
    {
        title: _("Wake-up alarm and clock"),
        controls: [
            toggle(_("Wake-up alarm"), "power", "alarm_enabled", ["alarm"], on => ["alarm", "set", on ? "--enable" : "--disable"]),
            {
                kind: "time",
                label: _("Alarm time"),
                part: "power",
                key: "alarm",
                show: ["alarm"],
                helper: _("A time of day, HH:MM:SS."),
                refused: _("Give a time of day from 00:00:00 to 23:59:59."),
                args: time => ["alarm", "set", time],
            },
            { kind: "action", label: _("Set the board's clock to this computer's time"), args: () => ["rtc", "sync"], noFlash: true },
        ],
    },
    {
        title: _("Battery module"),
        flash: "battery",
        controls: [
            ...numbered(_("Battery GPO"), "battery", "mdo", 2, ["battery", "gpo"],
                        (n, high) => ["battery", "gpo", "set", n, lowHigh(high)]),
            delayChoice(_("Battery delay time"), "battery", "delay_time_s", ["battery", "delay"],
                        [300, 600, 900, 1200, 1800, 2700], word => ["battery", "delay", "set", word]),
            { kind: "action", label: _("Save the battery module's settings"), args: () => ["battery", "save"], saves: "battery" },
        ],
    },
    {
        title: _("Flash"),
        controls: [
            { kind: "action", label: _("Save to flash"), args: () => ["save"], saves: "mcu" },
            { kind: "action", label: _("Load Default"), args: () => ["defaults"], confirm: true },
        ],
    },
];

const UNSAVED_TEXTS = {
    mcu: _("Settings changed here are not yet saved to flash: the board returns to its saved ones when it starts again. \"Save to flash\" keeps them."),
    battery: _("The battery module's settings changed here are not yet saved: \"Save the battery module's settings\" keeps them."),
};

const NAVIGATION_KEYS = new Set(["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Home", "End", "PageUp", "PageDown"]);
const TIME_OF_DAY = /^([01]\d|2[0-3]):[0-5]\d(:[0-5]\d)?$/;

let nextId = 0;

export class SettingsView {
    constructor({ container, reason, unsaved, confirmDialog, onChanged }) {
        this.reason = reason;
        this.unsaved = unsaved;
        this.confirmDialog = confirmDialog;
        this.onChanged = onChanged;
        this.controls = [];
        this.unsavedFlash = new Set();
        for (const group of GROUPS) container.append(this.buildGroup(group));
        this.allowed = false;
        this.reachable = false;
        this.update();
    }

    buildGroup(group) {
        const fieldset = element("fieldset", "morvane-fieldset");
        fieldset.append(element("legend", "", group.title));
        for (const control of group.controls) fieldset.append(this.buildControl(control, group.flash ?? "mcu"));
        return fieldset;
    }

    buildControl(control, flash) {
        const id = `setting-${nextId++}`;
        const row = element("div", "morvane-setting");
        const outcome = element("span", "morvane-outcome");
        outcome.id = `${id}-outcome`;
        outcome.setAttribute("role", "status");
        const entry = { control, flash, outcome, busy: false, shown: undefined };
        const described = [outcome.id];
        let input;
        if (control.kind === "action") {
            input = element("button", control.confirm ? "morvane-button morvane-button-danger" : "morvane-button morvane-button-secondary",
                            control.label);
            input.type = "button";
            input.addEventListener("click", () => this.act(entry));
            row.append(input);
        } else {
            const label = element("label", "", control.label);
            label.htmlFor = id;
            if (control.kind === "switch") {
                input = element("input", "morvane-switch");
                input.type = "checkbox";
                input.setAttribute("role", "switch");
                input.addEventListener("change", () => this.run(entry, control.args(input.checked)));
            } else {
                input = this.buildField(entry);
            }
            row.append(label, input);
        }
        input.id = id;
        entry.input = input;
        if (control.helper) {
            const helper = element("span", "morvane-helper", typeof control.helper === "string" ? control.helper : "");
            helper.id = `${id}-helper`;
            entry.helper = helper;
            described.push(helper.id);
            row.append(helper);
        }
        input.setAttribute("aria-describedby", described.join(" "));
        row.append(outcome);
        this.controls.push(entry);
        return row;
    }

    // A number, a time or a list: it commits when the value chosen differs from the
    // board's, on Enter, when it loses focus, or when it is picked from an open list,
    // never while arrow keys move through the values.
    buildField(entry) {
        const { control } = entry;
        let input;
        if (control.kind === "choice") {
            input = element("select", "morvane-select");
            for (const option of control.options) input.add(new Option(option.text, option.word));
        } else {
            input = element("input", control.kind === "number" ? "morvane-number" : "morvane-time");
            if (control.kind === "number") {
                input.type = "number";
                input.min = control.min;
                input.max = control.max;
                input.step = 1;
            } else {
                // Text, as the console's time pickers take it: the browser's own time field
                // follows the browser's locale (12 or 24 hours), the board's clock does not.
                input.type = "text";
                input.size = 8;
                input.maxLength = 8;
                input.autocomplete = "off";
                input.placeholder = "HH:MM:SS";
            }
            input.required = true;
        }
        let keyed = false;
        const commit = () => {
            keyed = false;
            if (!entry.busy && input.value !== entry.shown) this.runField(entry);
        };
        input.addEventListener("keydown", event => {
            if (NAVIGATION_KEYS.has(event.key)) keyed = true;
            if (event.key === "Enter") {
                event.preventDefault();
                commit();
            }
        });
        input.addEventListener("change", () => {
            if (!keyed) commit();
        });
        input.addEventListener("blur", commit);
        input.addEventListener("input", () => this.clearRefusal(entry));
        return input;
    }

    // The browser's check of a field's value; the text of why it is refused, or null.
    refusal(entry) {
        const { control, input } = entry;
        const value = input.value.trim();
        if (control.kind === "number") {
            const number = Number(value);
            if (value === "" || !Number.isInteger(number) || number < control.min || number > control.max) return control.refused;
        }
        if (control.kind === "time" && !TIME_OF_DAY.test(value)) return control.refused;
        return null;
    }

    clearRefusal(entry) {
        if (!entry.input.hasAttribute("aria-invalid")) return;
        entry.input.removeAttribute("aria-invalid");
        this.say(entry, "busy", "");
    }

    runField(entry) {
        const refused = this.refusal(entry);
        if (refused) {
            entry.input.setAttribute("aria-invalid", "true");
            this.say(entry, "failed", refused);
            return;
        }
        this.clearRefusal(entry);
        let value = entry.input.value.trim();
        if (entry.control.kind === "time" && value.length === 5) value += ":00";
        // Until the board's value is read back, the one sent stands for it.
        entry.shown = entry.input.value;
        this.run(entry, entry.control.args(value));
    }

    setAllowed(allowed) {
        this.allowed = allowed;
        this.update();
    }

    update() {
        const enabled = this.allowed && this.reachable;
        setHidden(this.reason, enabled);
        setText(this.reason, !this.allowed
            ? _("Changing the board's settings needs administrative access. Turn it on with the \"Limited access\" button at the top of the console.")
            : this.reachable ? "" : _("The settings can be changed once the board can be reached."));
        for (const entry of this.controls) entry.input.disabled = !enabled;
        const unsaved = [...this.unsavedFlash].map(flash => UNSAVED_TEXTS[flash]).join(" ");
        setHidden(this.unsaved, unsaved === "");
        setText(this.unsaved, unsaved);
    }

    // Each control shows the value just read, unless it is being changed or edited.
    show(board) {
        const reachable = board !== null;
        if (reachable !== this.reachable) {
            this.reachable = reachable;
            this.update();
        }
        if (board === null) return;
        for (const entry of this.controls) this.showValue(entry, board);
    }

    showValue(entry, board, readBack = false) {
        const { control, input } = entry;
        if (!control.part || entry.busy) return;
        const part = board[control.part];
        if (part === undefined || (part !== null && !(control.key in part))) return;
        const value = part?.[control.key];
        const now = Date.now() / 1000;
        if (readBack) {
            entry.hold = { value, until: now + READ_BACK_HOLD_S };
        } else if (entry.hold) {
            if (entry.hold.value !== value && now < entry.hold.until) return;
            entry.hold = null;
        }
        if (typeof control.helper === "function") setText(entry.helper, control.helper(part));
        if (control.kind === "switch") {
            input.checked = value === true;
            input.indeterminate = value !== true && value !== false;
            return;
        }
        const text = control.kind === "choice"
            ? (control.options.find(option => option.value === value)?.word ?? "")
            : (value ?? "").toString();
        const editing = document.activeElement === input && input.value !== entry.shown;
        entry.shown = text;
        if (!editing && input.value !== text) {
            input.value = text;
            this.clearRefusal(entry);
        }
    }

    act(entry) {
        if (!entry.control.confirm) {
            this.run(entry, entry.control.args());
            return;
        }
        const dialog = this.confirmDialog;
        dialog.returnValue = "";
        dialog.addEventListener("close", () => {
            if (dialog.returnValue === "confirm") this.run(entry, entry.control.args());
            entry.input.focus();
        }, { once: true });
        dialog.showModal();
        dialog.querySelector("button[value='cancel']").focus();
    }

    say(entry, kind, text) {
        window.clearTimeout(entry.clearTimer);
        entry.outcome.className = `morvane-outcome morvane-outcome-${kind}`;
        setText(entry.outcome, text);
        if (kind === "done") entry.clearTimer = window.setTimeout(() => setText(entry.outcome, ""), DONE_SHOWN_MS);
    }

    async run(entry, args) {
        const { control } = entry;
        entry.busy = true;
        this.say(entry, "busy", _("Setting…"));
        const result = await runMorvane(args);
        if (result.ok && control.show) {
            const shown = await runMorvane(["--json", ...control.show, "show"]);
            try {
                const part = JSON.parse(shown.output);
                entry.busy = false;
                for (const other of this.controls) {
                    if (other.control.part === control.part) this.showValue(other, { [control.part]: part }, true);
                }
            } catch {
                console.info(`morvane ${control.show.join(" ")} show: ${shown.errors}`);
            }
        }
        entry.busy = false;
        if (result.ok) {
            if (control.saves) this.unsavedFlash.delete(control.saves);
            else if (!control.noFlash) this.unsavedFlash.add(entry.flash);
            this.update();
            this.say(entry, "done", _("Done"));
        } else {
            this.say(entry, "failed", personText(result));
        }
        this.onChanged();
    }
}
