#!/usr/bin/env bash
# Opens Morvane_Utility on the simulated board (paced like the real 115200-baud line)
# under a virtual X display, lets the board raise a few events, shows each of the seven
# pages in turn after its load and saves a picture of each into OUT_DIR.
# Usage: page_tour.sh BUILD_DIR OUT_DIR   (both built: morvane-sim and Morvane_Utility)
set -euo pipefail
build=$1 out=$2
mkdir -p "$out"
work=$(mktemp -d)
sim=""
cleanup() {
  [[ -n $sim ]] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/console"
"$build/simulator/morvane-sim" --link "$work/port" --pace-baud 115200 --processing-delay 1 \
  <"$work/console" >"$work/simulator.log" 2>&1 &
sim=$!
exec 3>"$work/console"
for _ in $(seq 100); do [[ -e $work/port ]] && break; sleep 0.05; done

# The sleep key suspends nothing here: the stand-in only says what it would do.
MORVANE_SUSPEND_STAND_IN=succeed xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  "$build/utility/Morvane_Utility" --port "$work/port" --tour "$out" >"$work/tour" 2>"$work/utility.log" &
utility=$!
# Once Config 1 has been pictured the window is connected: the events go out then, and
# the Battery and System Event pages show them when their turn comes.
for _ in $(seq 200); do grep -q config-1 "$work/tour" 2>/dev/null && break; sleep 0.05; done
echo "battery 0x05" >&3
echo "alarm 0x1F" >&3
echo "key sleep" >&3
wait "$utility" || { cat "$work/utility.log" >&2; exit 1; }
cat "$work/tour"
echo "quit" >&3
