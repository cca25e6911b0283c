// The board's events and the agent's decisions, newest first: the last day's from the
// agent's history, then each as the agent records it, so that no viewer adds a request on
// the board's line; without a history, or while the agent is stopped, each as it comes from
// the board through the daemon. While the line is lost a notice says since when; it goes
// when the board answers again.
import { element, setHidden, setText } from "./dom.js";
import { EXIT, HISTORY_DATABASE, personText, runMorvane, streamMorvane } from "./morvane_command.js";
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

// A row of `morvane history events --json` as the live stream gives the board's events.
function fromHistory(row) {
    return {
        time: row.time.replace(/\.\d+(?=[+-]\d\d:\d\d$)/, ""),
        event: HISTORY_KINDS[row.kind] ?? row.kind,
        flags: row.data?.flags,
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
        this.lastId = 0;
        this.stream = null;
        this.fromHistory = false;
        this.agentRunning = true;
        this.started = false;
    }

    // The last day's events from the history; then, when the history is there, each new
    // one from it as the agent commits it (the bridge watches the database's directory),
    // else from the board through the daemon.
    async start() {
        this.fromHistory = await this.readHistory("24h");
        setText(this.empty, _("No event in the last 24 hours."));
        if (this.fromHistory) this.watchHistory();
        this.started = true;
        this.followBoard();
    }

    // Adds the history's events newer than the last one shown; false without a history.
    async readHistory(since) {
        const result = await runMorvane(["history", "events", "--database", HISTORY_DATABASE, "--since", since, "--json"]);
        if (!result.ok) {
            if (result.exitStatus !== EXIT.usage) console.info(`the history's events: ${personText(result)}`);
            return false;
        }
        try {
            for (const row of JSON.parse(result.output).events) {
                if (row.id <= this.lastId) continue;
                this.lastId = row.id;
                this.add(fromHistory(row));
            }
            return true;
        } catch (error) {
            console.info(`morvane history events: ${error}`);
            return false;
        }
    }

    watchHistory() {
        const directory = HISTORY_DATABASE.replace(/\/[^/]*$/, "") || "/";
        const watch = cockpit.channel({ payload: "fswatch1", path: directory, superuser: "try" });
        watch.addEventListener("message", (_event, data) => {
            const change = JSON.parse(data);
            if (change.path?.startsWith(HISTORY_DATABASE)) this.historyChanged();
        });
        watch.addEventListener("close", (_event, options) => {
            console.info(`watching ${directory}: ${options.problem ?? "closed"}`);
            this.fromHistory = false;
            this.followBoard();
        });
    }

    // One reading of the history at a time; changes during it make one more.
    async historyChanged() {
        if (this.reading) {
            this.again = true;
            return;
        }
        this.reading = true;
        do {
            this.again = false;
            await this.readHistory("1h");
        } while (this.again);
        this.reading = false;
    }

    // While the history gets no events (no history, or the agent stopped), the board's
    // come from one `morvane --json events --reconnect` through the daemon's socket.
    setAgentRunning(running) {
        this.agentRunning = running;
        this.followBoard();
    }

    followBoard() {
        if (!this.started) return;
        const wanted = !this.fromHistory || !this.agentRunning;
        if (wanted && this.stream === null) {
            this.stream = streamMorvane(["--json", "events", "--reconnect"], line => this.line(line), result => {
                if (this.stream === null) return;
                this.stream = null;
                this.lost(personText(result));
                window.setTimeout(() => this.followBoard(), RESTART_MS);
            });
        } else if (!wanted && this.stream !== null) {
            const stream = this.stream;
            this.stream = null;
            stream.close();
            this.found();
        }
    }

    // From the agent's state when the events come from the history.
    setBoardReachable(reachable) {
        if (!this.fromHistory || !this.agentRunning) return;
        if (reachable) this.found();
        else this.lost(_("the board cannot be reached"));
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
