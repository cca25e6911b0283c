#!/usr/bin/env bash
# The main job: sets up and builds the kit, starts the simulated board on a
# pseudo-terminal (paced like the real 115200-baud line) behind morvaned, which shares it,
# and opens Morvane_Utility on it with `morvane events` printing beside it: two programs
# on one board.
# With a display, the simulator's console stays on this terminal: type its commands
# (help lists them; "key sleep", "alarm 0x1F", "battery 0x05" raise events) and watch
# the utility; "quit" ends the board. Without a display, the utility runs under a
# virtual one, shows each of its seven pages in turn and saves a picture of each.
# With --console, shows the web console's page on the board instead (scripts/console_demo.sh).
#   scripts/demo.sh [--console | --help]
# Installs only what the demo needs (scripts/setup.sh demo, or console with --console).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() {
  cat <<'EOF'
usage: scripts/demo.sh [--console | --help]
Sets up and builds the kit in build-demo/, starts the simulated board behind morvaned and
opens Morvane_Utility on it, with `morvane events` printing beside it. The board's console
stays on this terminal: "help" lists its commands, "quit" ends the demo. Without a display
the utility tours its seven pages under a virtual one and saves a picture of each.
  --console   show the web console's page on the board instead, in a browser
  --help      print this and exit
EOF
}
case ${1:-} in
  "") ;;
  --console) exec "$root/scripts/console_demo.sh" ;;
  -h | --help) usage; exit 0 ;;
  *) usage >&2; exit 2 ;;
esac
dir=$("$root/scripts/build_demo.sh")

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "no display: touring the utility's pages under a virtual one"
  "$root/scripts/page_tour.sh" "$dir" "$dir/screenshots"
  echo "pictures of the seven pages are in $dir/screenshots"
  exit 0
fi

work=$(mktemp -d)
programs=""
cleanup() {
  for pid in $programs; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Once the board's port is there, the daemon takes it; the utility and `morvane events`
# then share the board through the daemon's socket. The sleep key only pretends to
# suspend this computer.
(
  for _ in $(seq 100); do [[ -e $work/port ]] && break; sleep 0.05; done
  exec "$dir/daemon/morvaned" --port "$work/port" --socket "$work/morvane.sock" 2>"$work/daemon.log"
) &
programs="$!"
(
  for _ in $(seq 100); do [[ -S $work/morvane.sock ]] && break; sleep 0.05; done
  exec "$dir/utility/showcase/utility_showcase" --port "$work/morvane.sock"
) &
programs="$programs $!"
(
  for _ in $(seq 100); do [[ -S $work/morvane.sock ]] && break; sleep 0.05; done
  MORVANE_SOCKET="$work/morvane.sock" exec "$dir/cli/morvane" events
) &
programs="$programs $!"
echo "the simulated board's console: type help for its commands, quit to end"
"$dir/simulator/morvane-sim" --link "$work/port" --pace-baud 115200 --processing-delay 1
