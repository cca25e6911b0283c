// The board's readings, one card a section, read with `morvane --json status` while the
// page is visible: the next reading starts a pause after the last one has ended, so the
// page never asks faster than the board answers, and it stops while the page is hidden.
import { POE_COLUMNS, POE_PORTS, SECTIONS } from "./board_sections.js";
import { runMorvane } from "./morvane_command.js";

const _ = cockpit.gettext;
const PAUSE_MS = 500;

function element(tag, className, textContent) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (textContent !== undefined) node.textContent = textContent;
    return node;
}

// Fills `container` with the cards; gives the functions that show a reading in them.
function buildSections(container) {
    const updates = [];
    for (const section of SECTIONS) {
        const card = element("section", "morvane-card");
        card.id = `section-${section.key}`;
        const title = element("h2", "morvane-card-title", section.title);
        title.id = `section-${section.key}-title`;
        card.setAttribute("aria-labelledby", title.id);
        card.append(title);
        const list = element("dl", "morvane-values");
        for (const row of section.rows) {
            const value = element("dd", "morvane-value", "");
            value.dataset.label = row.label;
            list.append(element("dt", "morvane-label", row.label), value);
            updates.push(doc => { value.textContent = row.items.map(item => item(doc?.[section.key])).join(", "); });
        }
        card.append(list);
        if (section.absentText) {
            const absent = element("p", "morvane-value", cockpit.format(_("$0: $1"), section.title, section.absentText));
            absent.id = `section-${section.key}-absent`;
            card.append(absent);
            updates.push(doc => {
                const isAbsent = doc !== null && doc[section.key] === null;
                list.hidden = isAbsent;
                absent.hidden = !isAbsent;
            });
        }
        if (section.key === "poe") card.append(buildPoeTable(updates));
        container.append(card);
    }
    return updates;
}

function buildPoeTable(updates) {
    const table = element("table", "morvane-table");
    table.id = "poe-ports";
    table.append(element("caption", "morvane-caption", _("PoE ports")));
    const head = element("tr");
    head.append(element("th", "", _("Port")));
    for (const column of POE_COLUMNS) head.append(element("th", "", column.title));
    for (const th of head.children) th.scope = "col";
    const body = element("tbody");
    for (let port = 0; port < POE_PORTS; port++) {
        const row = element("tr");
        const name = element("th", "", String(port + 1));
        name.scope = "row";
        row.append(name);
        for (const column of POE_COLUMNS) {
            const cell = element("td", "", "");
            row.append(cell);
            updates.push(doc => { cell.textContent = column.show(doc?.poe?.ports?.[port]); });
        }
        body.append(row);
    }
    table.append(element("thead"), body);
    table.tHead.append(head);
    return table;
}

function parseStatus(output) {
    try {
        return JSON.parse(output);
    } catch {
        return null;
    }
}

export class BoardView {
    constructor({ container, problem, problemTitle, problemText }) {
        this.updates = buildSections(container);
        this.problem = problem;
        this.problemTitle = problemTitle;
        this.problemText = problemText;
        this.timer = null;
        this.started = false;
        this.reading = false;
        this.show(null);
        cockpit.addEventListener("visibilitychange", () => this.schedule(0));
    }

    start() {
        this.started = true;
        this.schedule(0);
    }

    // Reads again at once (after a setting), unless a reading is under way.
    refresh() {
        this.schedule(0);
    }

    schedule(delay) {
        window.clearTimeout(this.timer);
        this.timer = null;
        if (!this.started || this.reading || cockpit.hidden) return;
        this.timer = window.setTimeout(() => this.read(), delay);
    }

    async read() {
        this.timer = null;
        this.reading = true;
        const result = await runMorvane(["--json", "status"]);
        this.reading = false;
        const doc = parseStatus(result.output);
        this.show(doc);
        if (result.ok) {
            this.showProblem(null);
        } else if (doc) {
            this.showProblem(_("The board did not give every reading"), result.errors);
        } else {
            this.showProblem(_("The board cannot be reached"), result.errors);
        }
        this.listener?.(doc);
        this.schedule(PAUSE_MS);
    }

    onReading(listener) {
        this.listener = listener;
    }

    show(doc) {
        for (const update of this.updates) update(doc);
    }

    showProblem(title, text) {
        this.problem.hidden = title === null;
        this.problemTitle.textContent = title ?? "";
        this.problemText.textContent = text ?? "";
    }
}
