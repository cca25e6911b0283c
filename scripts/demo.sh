#!/usr/bin/env bash
# The main job: sets up and builds the kit, starts the simulated board on a
# pseudo-terminal (paced like the real 115200-baud line) and opens Morvane_Utility on it.
# With a display, the simulator's console stays on this terminal: type its commands
# (help lists them; "key sleep", "alarm 0x1F", "battery 0x05" raise events) and watch
# the utility; "quit" ends the board. Without a display, the utility runs under a
# virtual one, shows each of its seven pages in turn and saves a picture of each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$("$root/scripts/build_demo.sh")

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "no display: touring the utility's pages under a virtual one"
  "$root/scripts/page_tour.sh" "$dir" "$dir/screenshots"
  echo "pictures of the seven pages are in $dir/screenshots"
  exit 0
fi

work=$(mktemp -d)
utility=""
cleanup() {
  [[ -n $utility ]] && kill "$utility" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The utility waits for the board's port, then opens on it; the sleep key only
# pretends to suspend this computer.
(
  for _ in $(seq 100); do [[ -e $work/port ]] && break; sleep 0.05; done
  MORVANE_SUSPEND_STAND_IN=succeed exec "$dir/utility/Morvane_Utility" --port "$work/port"
) &
utility=$!
echo "the simulated board's console: type help for its commands, quit to end"
"$dir/simulator/morvane-sim" --link "$work/port" --pace-baud 115200 --processing-delay 1
