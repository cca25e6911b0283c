// The board's values as text, as `morvane` prints them from the same readings. Each
// function takes the object of one part of `morvane --json status` and gives the text of
// one item; a value the board did not give (null, or a part that is missing) is unknown.
const _ = cockpit.gettext;

export const UNKNOWN = _("unknown");

function given(value) {
    return value !== null && value !== undefined;
}

function undefinedCode(code) {
    return cockpit.format(_("undefined ($0)"), code);
}

function twoState(key, zero, one) {
    return part => {
        const value = part?.[key];
        if (!given(value)) return UNKNOWN;
        return value ? one : zero;
    };
}

export const onOff = key => twoState(key, _("off"), _("on"));
export const lowHigh = key => twoState(key, _("low"), _("high"));
export const powerOnOff = key => twoState(key, _("power off"), _("power on"));

export function text(key) {
    return part => given(part?.[key]) ? String(part[key]) : UNKNOWN;
}

export function integer(key, unit) {
    return part => {
        const value = part?.[key];
        if (!given(value)) return UNKNOWN;
        return unit ? `${value} ${unit}` : String(value);
    };
}

export function volts(key, decimals) {
    return part => {
        const millivolts = part?.[key];
        if (!given(millivolts)) return UNKNOWN;
        return `${(millivolts / 1000).toFixed(decimals)} V`;
    };
}

// A coded value: its meaning, "undefined (code)" when the code has none.
export function coded(key) {
    return part => {
        if (given(part?.[key])) return String(part[key]);
        const code = part?.[`${key}_code`];
        return given(code) ? undefinedCode(code) : UNKNOWN;
    };
}

export function durationText(seconds) {
    if (seconds < 60 || seconds % 60 !== 0) return `${seconds} s`;
    if (seconds < 3600 || seconds % 3600 !== 0) return `${seconds / 60} min`;
    return `${seconds / 3600} h`;
}

// A delay chosen from a table: `<key>_s` in seconds beside `<key>_code`.
export function duration(key) {
    return part => {
        const seconds = part?.[`${key}_s`];
        if (given(seconds)) return durationText(seconds);
        const code = part?.[`${key}_code`];
        return given(code) ? undefinedCode(code) : UNKNOWN;
    };
}

export function simCard(key) {
    return part => {
        const card = part?.[key];
        if (given(card)) return cockpit.format(_("SIM card $0"), card);
        const code = part?.[`${key}_code`];
        return given(code) ? undefinedCode(code) : UNKNOWN;
    };
}

export function hexadecimal(key, digits) {
    return part => {
        const value = part?.[key];
        if (!given(value)) return UNKNOWN;
        return "0x" + value.toString(16).toUpperCase().padStart(digits, "0");
    };
}

// An event's set bits as `morvane events` names them: "over voltage", "bit 6".
export function flagText(flag) {
    const bit = /^bit([0-7])$/.exec(flag);
    return bit ? `bit ${bit[1]}` : flag.replaceAll("_", " ");
}
