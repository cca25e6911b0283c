// The page "Morvane board": the health line, readings, history, events and settings,
// wired to one source of readings.
import { BoardView } from "./board_view.js";
import { element, setHidden, setText } from "./dom.js";
import { EventsView } from "./events_view.js";
import { assess, emptyReason, watchdogText } from "./health.js";
import { HistoryView } from "./history_view.js";
import { setAdministrator } from "./morvane_command.js";
import { SettingsView } from "./settings_view.js";
import { StateSource } from "./state_source.js";
import { followConsoleTheme } from "./theme.js";

const _ = cockpit.gettext;
const byId = id => document.getElementById(id);

followConsoleTheme();
cockpit.translate();

const board = new BoardView({
    container: byId("sections"),
    loading: byId("board-loading"),
    empty: byId("board-empty"),
    emptyTitle: byId("board-empty-title"),
    emptyText: byId("board-empty-text"),
    partial: byId("board-partial"),
});
const events = new EventsView({
    list: byId("events"),
    empty: byId("events-empty"),
    notice: byId("events-notice"),
    onChange: () => showHealth(),
});
const history = new HistoryView({
    container: byId("charts"),
    ranges: byId("history-ranges"),
    empty: byId("history-empty"),
    emptyText: byId("history-empty-text"),
    events: () => events.events,
});

let latest = null;
let administrator = false;
const source = new StateSource(state => {
    latest = state;
    showState(state);
});
const settings = new SettingsView({
    container: byId("settings"),
    reason: byId("settings-reason"),
    unsaved: byId("settings-unsaved"),
    confirmDialog: byId("defaults-dialog"),
    onChanged: () => source.refresh(),
});

function showHealth() {
    const health = assess(latest, events.events, Date.now() / 1000);
    const type = health.type ?? "ok";
    byId("health").className = `morvane-health morvane-health-${type}`;
    setText(byId("health-icon"), { ok: "✓", info: "…", warning: "!", error: "✕" }[type]);
    setText(byId("health-text"), health.title);
    // Said once per change: a countdown is not read out every second.
    setText(byId("health-announced"), health.announced ?? health.title);
    setPageStatus(health.type ? { type: health.type, title: health.title } : null);
}

// The page's status in the console's menu: cockpit.page_status where the console has it,
// else the notification that it sends the shell.
let pageStatus;
function setPageStatus(status) {
    const text = JSON.stringify(status);
    if (text === pageStatus) return;
    pageStatus = text;
    if (cockpit.page_status) cockpit.page_status.set_own(status);
    else cockpit.transport.control("notify", { page_status: status });
}

function showState(state) {
    events.setAgentRunning(state.phase === "agent");
    events.setBoardReachable(state.board !== null);
    const reason = emptyReason(state.problem);
    board.show(state, reason);
    const command = byId("board-empty-command");
    setHidden(command, !reason?.command);
    setText(command, reason?.command ?? "");
    setHidden(byId("start-daemon"), !(administrator && state.problem?.kind === "daemon-stopped"));
    settings.show(state.board);

    const stale = byId("stale-notice");
    setHidden(stale, state.phase !== "direct");
    setText(stale, state.staleSince
        ? cockpit.format(_("morvane-agent last wrote its state at $0: the page reads the board itself every 5 s until it runs again."),
                         new Date(state.staleSince * 1000).toLocaleString())
        : _("morvane-agent is not running: the page reads the board itself every 5 s."));

    const owner = byId("watchdog-owner");
    setText(owner, watchdogText(state.agent));
    setHidden(owner, owner.textContent === "");
    const warnings = byId("agent-warnings");
    const texts = state.agent?.warnings ?? [];
    if ([...warnings.children].map(item => item.textContent).join("\n") !== texts.join("\n")) {
        warnings.replaceChildren(...texts.map(text => element("li", "", text)));
    }
    setHidden(warnings, texts.length === 0);
    showHealth();
}

byId("start-daemon").addEventListener("click", () => {
    const outcome = byId("start-daemon-outcome");
    setText(outcome, _("Starting morvaned…"));
    cockpit.spawn(["systemctl", "start", "morvaned.service"], { superuser: "require", err: "message" }).then(
        () => {
            setText(outcome, "");
            source.refresh();
        },
        failure => {
            console.info(`systemctl start morvaned.service: ${failure.message}`);
            setText(outcome, _("morvaned could not be started: see its log in the console's Logs page."));
        });
});

// The console reloads the page when administrative access is turned on or off; until
// the permission is known, the page reads as a user without it.
const permission = cockpit.permission({ admin: true });
let started = false;
function onPermission() {
    if (permission.allowed === null) return;
    administrator = permission.allowed;
    setAdministrator(permission.allowed);
    settings.setAllowed(permission.allowed);
    byId("access").textContent = permission.allowed
        ? _("Administrative access: reading and setting the board.")
        : _("Limited access: reading the board; settings are disabled.");
    if (!started) {
        started = true;
        source.start();
        events.start();
        history.start();
    }
    showHealth();
}
permission.addEventListener("changed", onPermission);
onPermission();
window.setInterval(showHealth, 1000);
