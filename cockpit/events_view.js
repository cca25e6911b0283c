// The board's events, newest first: the last day's from the agent's history when it is
// there, then each as it comes from one `morvane --json events --reconnect` through the
// daemon's socket that runs for the page's life. While the line is lost a notice says
// since when; it goes when the board answers again.
import { element, setHidden, setText } from "./dom.js";
import { EXIT, personText, runMorvane, streamMorvane } from "./morvane_command.js";
import { flagText } from "./value_texts.js";

const _ = cockpit.gettext;
const RESTART_MS = 2000;
const KEPT_EVENTS = 200;

const EVENT_NAMES = {
    sleep_key: _("sleep key"),
    system_alarm: _("system alarm"),
    battery: _("battery event"),
};

// The history's kinds of event as `morvane --json events` names the board's.
const HISTORY_KINDS = { key: "sleep_key", alarm: "system_alarm", battery: "battery" };

// One line as `morvane events` prints it: "system alarm 0x1F: over voltage, ...".
export function eventText(event) {
    if (event.text) return event.text;
    let line = EVENT_NAMES[event.event] ?? event.event;
    if (event.value !== undefined) {
        line += " 0x" + event.value.toString(16).toUpperCase().padStart(2, "0");
        if (event.flags?.length) line += ": " + event.flags.map(flagText).join(", ");
    }
    return line;
}

// An epoch time as ISO 8601 in the browser's time zone, with its offset.
function isoTime(seconds) {
    const date = new Date(seconds * 1000);
    const offset = -date.getTimezoneOffset();
    const local = new Date(date.getTime() + offset * 60000).toISOString().slice(0, 19);
    const sign = offset < 0 ? "-" : "+";
    const hours = String(Math.floor(Math.abs(offset) / 60)).padStart(2, "0");
    return `${local}${sign}${hours}:${String(Math.abs(offset) % 60).padStart(2, "0")}`;
}

// A row of the history's events as the live stream gives them.
function fromHistory(row) {
    const data = typeof row.data === "string" ? JSON.parse(row.data || "{}") : (row.data ?? {});
    return {
        time: isoTime(row.time),
        event: HISTORY_KINDS[row.kind] ?? row.kind,
        flags: data.flags,
        value: data.value,
        text: row.text,
    };
}

export class EventsView {
    constructor({ list, empty, notice, onChange }) {
        this.list = list;
        this.empty = empty;
        this.notice = notice;
        this.onChange = onChange;
        this.events = [];
        this.lostAt = null;
    }

    async start() {
        const history = await runMorvane(["history", "events", "--since", "24h", "--json"]);
        if (history.ok) {
            try {
                const doc = JSON.parse(history.output);
                const rows = Array.isArray(doc) ? doc : (doc.events ?? []);
                for (const row of rows) this.add(fromHistory(row));
            } catch (error) {
                console.info(`morvane history events: ${error}`);
            }
        } else if (history.exitStatus !== EXIT.usage) {
            console.info(`the history's events: ${personText(history)}`);
        }
        setText(this.empty, _("No event in the last 24 hours."));
        this.follow();
    }

    follow() {
        streamMorvane(["--json", "events", "--reconnect"], line => this.line(line), result => {
            this.lost(personText(result));
            window.setTimeout(() => this.follow(), RESTART_MS);
        });
    }

    line(line) {
        if (line.startsWith("{")) {
            try {
                this.add(JSON.parse(line));
            } catch {
                console.info(`morvane events: ${line}`);
            }
            this.found();
        } else if (/the board answers again/.test(line)) {
            this.found();
        } else if (/trying to connect/.test(line)) {
            this.lost(_("the board cannot be reached"));
        } else {
            console.info(`morvane events: ${line}`);
        }
    }

    lost(reason) {
        if (this.lostAt === null) this.lostAt = new Date();
        setText(this.notice, cockpit.format(_("No event can reach the page since $0: $1. It is tried again every second."),
                                             this.lostAt.toLocaleTimeString(), reason));
        setHidden(this.notice, false);
    }

    found() {
        this.lostAt = null;
        setHidden(this.notice, true);
    }

    add(event) {
        this.events.unshift(event);
        this.events.length = Math.min(this.events.length, KEPT_EVENTS);
        const item = element("li", "morvane-event");
        const time = element("time", "", event.time.replace("T", " "));
        time.dateTime = event.time;
        item.append(time, " ", element("span", "morvane-event-text", eventText(event)));
        this.list.prepend(item);
        while (this.list.children.length > KEPT_EVENTS) this.list.lastElementChild.remove();
        setHidden(this.empty, true);
        this.onChange?.();
    }
}
