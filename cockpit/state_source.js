// Where the page's readings come from: the state file morvane-agent replaces after each
// poll, watched through the bridge (no process and no board request per viewer). When the
// file is missing or older than STALE_S (the agent stopped), the page reads the board
// itself with `morvane --json status`, at most once every FALLBACK_S; the same reading
// tells why when the agent says the board cannot be reached.
import { EXIT, STATE_FILE, runMorvane } from "./morvane_command.js";

const STALE_S = 10;
const FALLBACK_S = 5;
const CHECK_MS = 1000;

function parse(output) {
    try {
        return JSON.parse(output);
    } catch {
        return null;
    }
}

// Whether a reading holds anything the board gave: the library's own version and the
// computer's BIOS do not count.
function boardGaveSomething(board) {
    const given = value => value !== null && (typeof value !== "object" || Object.values(value).some(given));
    return Object.entries(board).some(([part, values]) => part !== "versions" && given(values)) ||
        given({ ...board.versions, library: null, bios: null });
}

// Why the board gave nothing (or not everything), from a run of `morvane --json status`.
function problemOf(result, board) {
    if (result.ok) return null;
    if (result.exitStatus === EXIT.noConnection) {
        return { kind: /ENODEV/.test(result.errors) ? "no-line" : "daemon-stopped", result };
    }
    return { kind: board ? "partial" : "board-silent", result };
}

// What the views are given, each time anything changes:
//   phase    "loading" until the first answer, then "agent" or "direct"
//   board    the object `morvane --json status` prints, or null
//   agent    the state file's agent object, or null
//   problem  null, or {kind: daemon-stopped | no-line | board-silent | partial | unreachable, result}
//   time     when the reading was made (epoch seconds)
//   staleSince  the time of the last state file when the agent stopped, else null
export class StateSource {
    constructor(listener) {
        this.listener = listener;
        this.file = null;
        this.fileState = null;
        this.direct = null;
        this.lastDirect = -Infinity;
        this.reading = false;
        this.phase = "loading";
    }

    start() {
        this.file = cockpit.file(STATE_FILE, { syntax: JSON, superuser: "try" });
        this.file.watch((content, _tag, error) => {
            if (error) console.info(`${STATE_FILE}: ${error.message ?? error}`);
            this.fileState = content && typeof content.time === "number" ? content : null;
            this.fileSeen = true;
            this.decide();
        });
        window.setInterval(() => this.decide(), CHECK_MS);
    }

    // A setting changed: read it back at once, from the board when the agent is not
    // running, else from the agent's next poll.
    refresh() {
        if (this.phase === "direct") this.readDirect(true);
    }

    fresh(now) {
        return this.fileState !== null && now - this.fileState.time <= STALE_S;
    }

    decide() {
        if (!this.fileSeen) return;
        const now = Date.now() / 1000;
        if (this.fresh(now)) {
            this.phase = "agent";
            const state = this.fileState;
            // The agent says the board cannot be reached: one reading of the page's own
            // tells why (the daemon stopped, or it has no line), at most every FALLBACK_S.
            if (state.board === null) this.readDirect(false);
            this.emit({
                phase: "agent",
                board: state.board,
                agent: state.agent ?? null,
                problem: state.board === null ? (this.directProblem() ?? { kind: "unreachable" }) : null,
                time: state.time,
                staleSince: null,
            });
            return;
        }
        this.readDirect(false);
        if (this.direct === null) return;
        this.phase = "direct";
        this.emit({
            phase: "direct",
            board: this.direct.board,
            agent: null,
            problem: this.direct.problem,
            time: this.direct.time,
            staleSince: this.fileState?.time ?? null,
        });
    }

    directProblem() {
        return this.direct?.problem && this.direct.problem.kind !== "partial" ? this.direct.problem : null;
    }

    async readDirect(now) {
        const since = Date.now() / 1000 - this.lastDirect;
        if (this.reading || (!now && since < FALLBACK_S)) return;
        this.reading = true;
        this.lastDirect = Date.now() / 1000;
        const result = await runMorvane(["--json", "status"]);
        this.reading = false;
        let board = parse(result.output);
        if (board && !result.ok && !boardGaveSomething(board)) board = null;
        this.direct = { board, problem: problemOf(result, board), time: Date.now() / 1000 };
        this.decide();
    }

    emit(state) {
        this.listener(state);
    }
}
