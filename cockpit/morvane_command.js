// `morvane` run by the bridge, always with an argument vector, with administrative access
// when the session has it (superuser "try"). Without it, readings go to the daemon's
// read-only socket, which every user may use; the library goes to the port itself when
// no daemon listens there. The socket is the manifest's config.read_only_socket, which
// /etc/cockpit/morvane.override.json may change as for any of the console's pages.
const READ_ONLY_SOCKET = cockpit.manifests.morvane?.config?.read_only_socket ?? "/run/morvane/morvane-read-only.sock";

const _ = cockpit.gettext;

let administrator = false;

export function setAdministrator(allowed) {
    administrator = allowed;
}

function spawnOptions() {
    const options = { superuser: "try", err: "message" };
    if (!administrator) options.environ = [`MORVANE_SOCKET=${READ_ONLY_SOCKET}`];
    return options;
}

// Texts of a failed run: what `morvane` wrote on standard error, or the bridge's reason
// when it could not run it at all.
function failureText(failure) {
    const message = (failure.message || "").trim();
    if (failure.problem === "not-found") return _("The command morvane is not installed.");
    if (message) return message;
    if (failure.exit_signal) return cockpit.format(_("morvane was stopped by signal $0"), failure.exit_signal);
    return cockpit.message(failure);
}

// Runs `morvane ARGS...` to its end. Resolves to { ok, exitStatus, output, errors }:
// its standard output, and its standard error or the reason it failed.
export function runMorvane(args) {
    return new Promise(resolve => {
        cockpit.spawn(["morvane", ...args], spawnOptions()).then(
            (output, errors) => resolve({ ok: true, exitStatus: 0, output, errors: (errors || "").trim() }),
            (failure, output) => resolve({
                ok: false,
                exitStatus: failure.exit_status ?? null,
                output: output || "",
                errors: failureText(failure),
            }));
    });
}

// Starts `morvane ARGS...` and gives each line of its standard output to onLine as it
// comes; onEnd(text) is called once it has ended, with the reason.
export function streamMorvane(args, onLine, onEnd) {
    const process = cockpit.spawn(["morvane", ...args], spawnOptions());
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
        () => onEnd(_("morvane events ended")),
        failure => onEnd(failureText(failure)));
    return process;
}
