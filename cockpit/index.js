// The page "Morvane board": readings, live events and settings, wired together.
import { BoardView } from "./board_view.js";
import { EventsView } from "./events_view.js";
import { setAdministrator } from "./morvane_command.js";
import { SettingsView } from "./settings_view.js";
import { followConsoleTheme } from "./theme.js";

const _ = cockpit.gettext;
const byId = id => document.getElementById(id);

followConsoleTheme();
cockpit.translate();

const board = new BoardView({
    container: byId("sections"),
    problem: byId("board-problem"),
    problemTitle: byId("board-problem-title"),
    problemText: byId("board-problem-text"),
});
const settings = new SettingsView({
    container: byId("settings"),
    reason: byId("settings-reason"),
    confirmDialog: byId("defaults-dialog"),
    afterChange: () => board.refresh(),
});
board.onReading(doc => settings.show(doc));
const events = new EventsView({ list: byId("events"), empty: byId("events-empty"), notice: byId("events-notice") });

// The console reloads the page when administrative access is turned on or off; until
// the permission is known, the page reads as a user without it.
const permission = cockpit.permission({ admin: true });
let started = false;
function onPermission() {
    if (permission.allowed === null) return;
    setAdministrator(permission.allowed);
    settings.setAllowed(permission.allowed);
    byId("access").textContent = permission.allowed
        ? _("Administrative access: reading and setting the board.")
        : _("Limited access: the board is read through the daemon's read-only socket when the daemon runs; settings are disabled.");
    if (!started) {
        started = true;
        board.start();
        events.start();
    }
}
permission.addEventListener("changed", onPermission);
onPermission();
