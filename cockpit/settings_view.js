// The board's settings, for administrators only: each control runs one `morvane ... set`
// (or save, defaults) with an argument vector and shows its outcome beside it. Controls
// follow the latest reading unless a command of theirs is under way or they have focus.
import { runMorvane } from "./morvane_command.js";
import { durationText } from "./value_texts.js";

const _ = cockpit.gettext;

const onOff = on => (on ? "on" : "off");

function switchRow(label, part, key, args) {
    return { kind: "switch", label, read: doc => doc?.[part]?.[key], args };
}

// A delay as `morvane delay set` takes it: "5min" for 300 s.
const delayArgument = seconds => durationText(seconds).replace(" ", "");

function delayChoice(label, key, member, seconds) {
    return {
        kind: "choice",
        label,
        options: seconds.map(s => ({ text: durationText(s), argument: delayArgument(s) })),
        read: doc => {
            const value = doc?.power?.[key];
            return value === null || value === undefined ? undefined : delayArgument(value);
        },
        args: choice => ["delay", "set", member, choice],
    };
}

const numbered = (label, part, key, count, args) =>
    Array.from({ length: count }, (_unused, i) => switchRow(`${label} ${i + 1}`, part, `${key}${i + 1}`, on => args(i + 1, on)));

const GROUPS = [
    {
        title: _("Watchdog"),
        controls: [
            switchRow(_("Watchdog"), "watchdog", "enabled", on => ["watchdog", "set", on ? "--enable" : "--disable"]),
            {
                kind: "number",
                label: _("Time-out (s)"),
                min: 3,
                max: 255,
                read: doc => doc?.watchdog?.timeout_s,
                args: seconds => ["watchdog", "set", "--timeout", String(seconds)],
            },
        ],
    },
    {
        title: _("Radios"),
        controls: [
            switchRow(_("WWAN 1"), "radios", "wwan1", on => ["wwan", "set", "1", onOff(on)]),
            switchRow(_("WWAN 1 wake-up"), "radios", "wwan1_wakeup", on => ["wwan", "set", "wakeup", onOff(on)]),
            switchRow(_("WWAN 2"), "radios", "wwan2", on => ["wwan", "set", "2", onOff(on)]),
            switchRow(_("WiFi 1"), "radios", "wifi1", on => ["wifi", "set", "1", onOff(on)]),
            switchRow(_("WiFi 2"), "radios", "wifi2", on => ["wifi", "set", "2", onOff(on)]),
            switchRow(_("Bluetooth"), "radios", "bluetooth", on => ["bluetooth", "set", onOff(on)]),
            switchRow(_("GPS"), "radios", "gps", on => ["gps", "set", onOff(on)]),
        ],
    },
    {
        title: _("Outputs"),
        controls: [
            ...numbered(_("GPO"), "io", "gpo", 4, (n, high) => ["gpo", "set", String(n), high ? "high" : "low"]),
            switchRow(_("External 12 V"), "io", "external_12v", on => ["external-12v", "set", onOff(on)]),
        ],
    },
    {
        title: _("LEDs"),
        controls: numbered(_("LED"), "io", "led", 4, (n, on) => ["led", "set", String(n), onOff(on)]),
    },
    {
        title: _("Delays"),
        controls: [
            switchRow(_("Delayed power-off"), "power", "delay_off", on => ["delay", "set", "off", onOff(on)]),
            delayChoice(_("Power-off delay"), "power_off_delay_s", "off-delay", [20, 60, 300, 600, 1800, 3600, 21600, 64800]),
            switchRow(_("Delayed power-on"), "power", "delay_on", on => ["delay", "set", "on", onOff(on)]),
            delayChoice(_("Power-on delay"), "power_on_delay_s", "on-delay", [10, 30, 60, 300, 600, 900, 1800, 3600]),
        ],
    },
    {
        title: _("Flash"),
        controls: [
            { kind: "action", label: _("Save to flash"), args: () => ["save"] },
            { kind: "action", label: _("Load Default"), args: () => ["defaults"], confirm: true },
        ],
    },
];

let nextId = 0;

export class SettingsView {
    constructor({ container, reason, confirmDialog, afterChange }) {
        this.reason = reason;
        this.confirmDialog = confirmDialog;
        this.afterChange = afterChange;
        this.controls = [];
        for (const group of GROUPS) container.append(this.buildGroup(group));
        this.setAllowed(false);
    }

    buildGroup(group) {
        const fieldset = document.createElement("fieldset");
        fieldset.className = "morvane-fieldset";
        const legend = document.createElement("legend");
        legend.textContent = group.title;
        fieldset.append(legend);
        for (const control of group.controls) fieldset.append(this.buildControl(control));
        return fieldset;
    }

    buildControl(control) {
        const id = `setting-${nextId++}`;
        const row = document.createElement("div");
        row.className = "morvane-setting";
        const outcome = document.createElement("span");
        outcome.className = "morvane-outcome";
        outcome.id = `${id}-outcome`;
        outcome.setAttribute("role", "status");
        const entry = { control, outcome, busy: false };
        let input;
        if (control.kind === "action") {
            input = document.createElement("button");
            input.type = "button";
            input.className = control.confirm ? "morvane-button morvane-button-danger" : "morvane-button morvane-button-secondary";
            input.textContent = control.label;
            input.addEventListener("click", () => this.act(entry));
            row.append(input);
        } else {
            const label = document.createElement("label");
            label.htmlFor = id;
            label.textContent = control.label;
            if (control.kind === "switch") {
                input = document.createElement("input");
                input.type = "checkbox";
                input.setAttribute("role", "switch");
                input.className = "morvane-switch";
                input.addEventListener("change", () => this.run(entry, control.args(input.checked)));
                row.append(label, input);
            } else if (control.kind === "choice") {
                input = document.createElement("select");
                input.className = "morvane-select";
                for (const option of control.options) input.add(new Option(option.text, option.argument));
                input.addEventListener("change", () => this.run(entry, control.args(input.value)));
                row.append(label, input);
            } else {
                input = document.createElement("input");
                input.type = "number";
                input.min = control.min;
                input.max = control.max;
                input.className = "morvane-number";
                const apply = document.createElement("button");
                apply.type = "button";
                apply.className = "morvane-button morvane-button-secondary";
                apply.textContent = _("Apply");
                apply.setAttribute("aria-label", cockpit.format(_("Apply $0"), control.label));
                apply.addEventListener("click", () => this.run(entry, control.args(input.value.trim())));
                input.addEventListener("keydown", event => {
                    if (event.key === "Enter") apply.click();
                });
                entry.apply = apply;
                row.append(label, input, apply);
            }
        }
        input.id = id;
        input.setAttribute("aria-describedby", outcome.id);
        entry.input = input;
        row.append(outcome);
        this.controls.push(entry);
        return row;
    }

    setAllowed(allowed) {
        this.allowed = allowed;
        this.reason.hidden = allowed;
        this.reason.textContent = allowed
            ? ""
            : _("Changing the board's settings needs administrative access. Turn it on with the \"Limited access\" button at the top of the console.");
        for (const entry of this.controls) {
            entry.input.disabled = !allowed;
            if (entry.apply) entry.apply.disabled = !allowed;
        }
    }

    // Each control shows the value just read, unless it is being changed.
    show(doc) {
        for (const entry of this.controls) {
            const { control, input } = entry;
            if (!control.read || entry.busy || document.activeElement === input && control.kind !== "switch") continue;
            const value = control.read(doc);
            if (control.kind === "switch") {
                input.checked = value === true;
                input.indeterminate = value !== true && value !== false;
            } else {
                input.value = value ?? "";
            }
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
    }

    async run(entry, args) {
        entry.busy = true;
        entry.outcome.className = "morvane-outcome";
        entry.outcome.textContent = _("Setting…");
        const result = await runMorvane(args);
        entry.busy = false;
        entry.outcome.className = result.ok ? "morvane-outcome morvane-outcome-done" : "morvane-outcome morvane-outcome-failed";
        entry.outcome.textContent = result.ok ? _("Done") : result.errors || cockpit.format(_("Failed (exit status $0)"), result.exitStatus);
        this.afterChange();
    }
}
