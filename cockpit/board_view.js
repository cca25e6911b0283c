// The board's readings, one card a section, shown from whatever the state source gives:
// a skeleton while the first reading is awaited, the values once it came, and an empty
// state with the reason when there are none.
import { POE_COLUMNS, POE_PORTS, SECTIONS } from "./board_sections.js";
import { element, setHidden, setText } from "./dom.js";

const _ = cockpit.gettext;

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
            updates.push(doc => setText(value, row.items.map(item => item(doc?.[section.key])).join(", ")));
        }
        card.append(list);
        if (section.absentText) {
            const absent = element("p", "morvane-value", cockpit.format(_("$0: $1"), section.title, section.absentText));
            absent.id = `section-${section.key}-absent`;
            card.append(absent);
            updates.push(doc => {
                const isAbsent = doc !== null && doc[section.key] === null;
                setHidden(list, isAbsent);
                setHidden(absent, !isAbsent);
            });
        }
        if (section.key === "poe") card.append(buildPoeTable(updates));
        container.append(card);
    }
    return updates;
}

// The ports' table scrolls within its card on a narrow screen.
function buildPoeTable(updates) {
    const scroller = element("div", "morvane-table-scroller");
    scroller.tabIndex = 0;
    scroller.setAttribute("role", "region");
    scroller.setAttribute("aria-label", _("PoE ports"));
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
            updates.push(doc => setText(cell, column.show(doc?.poe?.ports?.[port])));
        }
        body.append(row);
    }
    table.append(element("thead"), body);
    table.tHead.append(head);
    scroller.append(table);
    return scroller;
}

export class BoardView {
    constructor({ container, loading, empty, emptyTitle, emptyText, partial }) {
        this.container = container;
        this.updates = buildSections(container);
        this.loading = loading;
        this.empty = empty;
        this.emptyTitle = emptyTitle;
        this.emptyText = emptyText;
        this.partial = partial;
        container.hidden = true;
    }

    // state: what StateSource gives; null while the first reading is awaited.
    show(state, reason) {
        const board = state?.board ?? null;
        setHidden(this.loading, state !== null);
        setHidden(this.container, board === null);
        setHidden(this.empty, state === null || board !== null || reason === null);
        if (board === null && reason) {
            setText(this.emptyTitle, reason.title);
            setText(this.emptyText, reason.text);
        }
        setHidden(this.partial, !(board !== null && state.problem?.kind === "partial"));
        if (board !== null) for (const update of this.updates) update(board);
    }
}
