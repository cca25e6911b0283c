// The board's events as they come, newest first, from one `morvane events --json` that
// runs for the page's life; when it ends (the line was lost), a notice says so and it is
// started again after a pause.
import { streamMorvane } from "./morvane_command.js";
import { flagText } from "./value_texts.js";

const _ = cockpit.gettext;
const RESTART_MS = 2000;
const KEPT_EVENTS = 100;

const EVENT_NAMES = {
    sleep_key: _("sleep key"),
    system_alarm: _("system alarm"),
    battery: _("battery event"),
};

// One line as `morvane events` prints it: "system alarm 0x1F: over voltage, ...".
export function eventText(event) {
    let line = EVENT_NAMES[event.event] ?? event.event;
    if (event.value !== undefined) {
        line += " 0x" + event.value.toString(16).toUpperCase().padStart(2, "0");
        if (event.flags?.length) line += ": " + event.flags.map(flagText).join(", ");
    }
    return line;
}

export class EventsView {
    constructor({ list, empty, notice }) {
        this.list = list;
        this.empty = empty;
        this.notice = notice;
    }

    start() {
        streamMorvane(["--json", "events"], line => this.add(line), reason => this.ended(reason));
    }

    add(line) {
        let event;
        try {
            event = JSON.parse(line);
        } catch {
            return;
        }
        const item = document.createElement("li");
        item.className = "morvane-event";
        const time = document.createElement("time");
        time.dateTime = event.time;
        time.textContent = event.time.replace("T", " ").slice(0, 19);
        const what = document.createElement("span");
        what.className = "morvane-event-text";
        what.textContent = eventText(event);
        item.append(time, " ", what);
        this.list.prepend(item);
        while (this.list.children.length > KEPT_EVENTS) this.list.lastElementChild.remove();
        this.empty.hidden = true;
    }

    ended(reason) {
        const at = new Date().toLocaleTimeString();
        this.notice.textContent = cockpit.format(_("The event stream stopped at $0: $1. It is started again."), at, reason);
        this.notice.hidden = false;
        window.setTimeout(() => this.start(), RESTART_MS);
    }
}
