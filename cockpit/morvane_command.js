// `morvane` run by the bridge, always with an argument vector and always with --port
// naming the daemon's socket, so that the page never opens the serial port itself: with
// administrative access (superuser "try") the daemon's own socket, without it the
// read-only socket, which every user may use. Both sockets, the agent's state file and its
// history database are the manifest's config, which /etc/cockpit/morvane.override.json may change as for any
// of the console's pages.
const _ = cockpit.gettext;

const CONFIG = cockpit.manifests.morvane?.config ?? {};
export const SOCKET = CONFIG.socket ?? "/run/morvane/morvane.sock";
export const READ_ONLY_SOCKET = CONFIG.read_only_socket ?? "/run/morvane/morvane-read-only.sock";
export const STATE_FILE = CONFIG.state_file ?? "/run/morvane/state.json";
export const HISTORY_DATABASE = CONFIG.history_database ?? "/var/lib/morvane/history.db";

// morvane's exit statuses (6 from a setting: refused while morvane-agent feeds the watchdog).
export const EXIT = { boardFailed: 1, usage: 2, noConnection: 3, readOnly: 4, refused: 6 };

let administrator = false;

export function setAdministrator(allowed) {
    administrator = allowed;
}

export function socketInUse() {
    return administrator ? SOCKET : READ_ONLY_SOCKET;
}

function command(args) {
    return ["morvane", "--port", socketInUse(), ...args];
}

// What a person is told of a failed run, in one sentence; what morvane wrote (its call,
// result code and hint) goes to the browser's console for developers.
export function personText(result) {
    if (result.notInstalled) return _("The command morvane is not installed.");
    switch (result.exitStatus) {
    case EXIT.noConnection:
        if (/ENODEV/.test(result.errors)) return _("The board cannot be reached: morvaned runs but has no line to the board.");
        return _("The board cannot be reached: morvaned is not running.");
    case EXIT.readOnly:
        return _("Changing the board's settings needs administrative access.");
    case EXIT.usage:
        return _("The value was not accepted.");
    case EXIT.refused:
        return _("morvane-agent feeds the watchdog: this change would stop the feeding, so it was not made.");
    case EXIT.boardFailed:
        if (/RC_TIMEOUT/.test(result.errors)) return _("The board did not answer in time.");
        return _("The board refused the change.");
    default:
        return _("morvane failed.");
    }
}

// Runs `morvane ARGS...` to its end. Resolves to { ok, exitStatus, output, errors }:
// its standard output, and its standard error or the bridge's reason.
export function runMorvane(args) {
    const argv = command(args);
    return new Promise(resolve => {
        cockpit.spawn(argv, { superuser: "try", err: "message" }).then(
            (output, errors) => resolve({ ok: true, exitStatus: 0, output, errors: (errors || "").trim() }),
            (failure, output) => {
                const result = {
                    ok: false,
                    exitStatus: failure.exit_status ?? null,
                    output: output || "",
                    errors: (failure.message || "").trim() || cockpit.message(failure),
                    notInstalled: failure.problem === "not-found",
                };
                console.info(`${argv.join(" ")}: exit status ${result.exitStatus}: ${result.errors}`);
                resolve(result);
            });
    });
}

// Starts `morvane ARGS...` and gives each line it prints, on standard output or
// standard error, to onLine as it comes; onEnd(result) once it has ended.
export function streamMorvane(args, onLine, onEnd) {
    const process = cockpit.spawn(command(args), { superuser: "try", err: "out" });
    let pending = "";
    process.stream(data => {
        pending += data;
        const lines = pending.split("\n");
        pending = lines.pop();
        for (const line of lines) {
            if (line.trim()) onLine(line);
        }
    });
    process.then(
        () => onEnd({ ok: true, exitStatus: 0, errors: "" }),
        failure => onEnd({
            ok: false,
            exitStatus: failure.exit_status ?? null,
            errors: (failure.message || "").trim(),
            notInstalled: failure.problem === "not-found",
        }));
    return process;
}
