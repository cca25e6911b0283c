// The board's health at a glance: one line at the top of the page, the same as the page's
// status in the console's menu, and the reason shown where readings would be when there
// are none. Worst first: morvaned stopped, the board unreachable, an action pending,
// an alarm raised lately, the battery low, the agent stopped; else OK.
import { eventText } from "./events_view.js";

const _ = cockpit.gettext;

// An alarm or a low battery reported this lately still shows in the health line.
const RECENT_S = 600;
const LOW_CAPACITY_PERCENT = 20;

const ACTION_TEXTS = {
    poweroff: [_("Power-off pending in $0 s"), _("Power-off pending")],
    suspend: [_("Suspend pending in $0 s"), _("Suspend pending")],
    hibernate: [_("Hibernation pending in $0 s"), _("Hibernation pending")],
};

export const ENABLE_COMMAND = "systemctl enable --now morvaned.service";

// Why there are no readings, as an empty state's title and text.
export function emptyReason(problem) {
    switch (problem?.kind) {
    case "daemon-stopped":
        return {
            title: _("The board is shared through morvaned, which is not running"),
            text: _("Start it, and have it started at boot, with:"),
            command: ENABLE_COMMAND,
        };
    case "no-line":
        return {
            title: _("The board cannot be reached"),
            text: _("morvaned runs but has no line to the board: is the board connected and its port named in morvaned's settings?"),
        };
    case "board-silent":
        return { title: _("The board does not answer"), text: _("morvaned reaches the port, but the board gave no reading.") };
    case "unreachable":
        return { title: _("The board cannot be reached"), text: _("morvane-agent cannot read the board.") };
    default:
        return null;
    }
}

function recent(event, now) {
    const time = Date.parse(event.time) / 1000;
    return Number.isFinite(time) && now - time <= RECENT_S;
}

// { type: "error" | "warning" | "info" | null, title, announced } for the state and the
// latest events: `announced` is the title without what changes every second.
export function assess(state, events, now) {
    if (state === null) return { type: "info", title: _("Reading the board…") };
    const problem = state.problem;
    if (problem?.kind === "daemon-stopped") return { type: "error", title: _("morvaned is stopped") };
    if (problem && problem.kind !== "partial") return { type: "error", title: emptyReason(problem).title };
    const pending = state.agent?.pending;
    if (pending && ACTION_TEXTS[pending.action]) {
        const left = Math.max(0, Math.round(pending.at - now));
        const [counting, announced] = ACTION_TEXTS[pending.action];
        return { type: "error", title: cockpit.format(counting, left), announced };
    }
    const alarm = events.find(event => event.event === "system_alarm" && recent(event, now));
    if (alarm) return { type: "warning", title: cockpit.format(_("Alarm raised: $0"), eventText(alarm)) };
    const capacity = state.board?.battery?.capacity_percent;
    const lowEvent = events.find(event => event.event === "battery" && event.flags?.includes("low_backup_battery") && recent(event, now));
    if (typeof capacity === "number" && capacity < LOW_CAPACITY_PERCENT) {
        return { type: "warning", title: cockpit.format(_("Battery low: $0 %"), capacity) };
    }
    if (lowEvent) return { type: "warning", title: _("Battery low") };
    if (state.phase === "direct") {
        return { type: "warning", title: _("morvane-agent is not running: the page reads the board every 5 s") };
    }
    return { type: null, title: _("OK") };
}

// The line about who feeds the board's watchdog, from the agent's state, in the words of
// `morvane watchdog set` and the utility.
export function watchdogText(agent) {
    const watchdog = agent?.watchdog;
    if (!watchdog) return "";
    if (watchdog.owner === "agent") {
        const fed = watchdog.last_fed ? new Date(watchdog.last_fed * 1000).toLocaleTimeString() : _("not yet");
        return cockpit.format(_("morvane-agent feeds the board's watchdog every $0 s (time-out $1 s), last fed $2."),
                              Math.floor(watchdog.timeout_s / 2), watchdog.timeout_s, fed);
    }
    if (watchdog.enabled) return _("Nothing feeds the board's watchdog: the board will reset the computer.");
    return _("The watchdog is off; morvane-agent does not feed it.");
}
