#!/usr/bin/env bash
# The web console's page on the simulated board: sets up and builds what the demos run
# (scripts/build_demo.sh), starts the board (paced like the real line) behind morvaned
# and cockpit-ws on 127.0.0.1 with a free port, the page served from this tree (nothing is
# installed, no system service is started), and opens the console in a browser when
# there is a display. The simulator's console stays on this terminal: "voltage 11.2",
# "alarm 0x1F", "key sleep", "hangup" and "replug" show on the page; "quit" ends it all.
#   scripts/console_demo.sh      (also: scripts/demo.sh --console)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" console
dir=$("$root/scripts/build_demo.sh")

work=$(mktemp -d)
programs=""
cleanup() {
  for pid in $programs; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The page as Cockpit finds an add-on: a directory under a data directory of its own, and
# its configuration overridden as /etc/cockpit would: this daemon's sockets, and a state
# file that no agent writes here (the page then reads the board itself every 5 s).
mkdir -p "$work/share/cockpit" "$work/home" "$work/etc/cockpit"
ln -s "$root/cockpit" "$work/share/cockpit/morvane"
cat >"$work/etc/cockpit/morvane.override.json" <<JSON
{"config": {"socket": "$work/morvane.sock", "read_only_socket": "$work/morvane-read-only.sock",
            "state_file": "$work/state.json"}}
JSON
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

(
  for _ in $(seq 100); do [[ -e $work/port ]] && break; sleep 0.05; done
  exec "$dir/daemon/morvaned" --port "$work/port" --socket "$work/morvane.sock" \
    --read-only-socket "$work/morvane-read-only.sock" 2>"$work/daemon.log"
) &
programs="$!"
# cockpit-ws in a session of its own, so that its bridge and what the page runs end with it.
setsid env HOME="$work/home" XDG_DATA_DIRS="$work/share:/usr/local/share:/usr/share" XDG_CONFIG_DIRS="$work/etc" \
  PATH="$dir/cli:$PATH" \
  /usr/lib/cockpit/cockpit-ws --no-tls --address 127.0.0.1 --port "$port" --local-session=cockpit-bridge \
  >"$work/cockpit-ws.log" 2>&1 &
programs="$programs $!"

url="http://127.0.0.1:$port/morvane"
echo "the web console: $url"
if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]] && command -v xdg-open >/dev/null; then
  (sleep 1; xdg-open "$url" >/dev/null 2>&1) &
fi
echo "the simulated board's console: type help for its commands, quit to end"
"$dir/simulator/morvane-sim" --link "$work/port" --pace-baud 115200 --processing-delay 1
