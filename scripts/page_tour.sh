#!/usr/bin/env bash
# Opens the utility's window (utility_showcase, the utility with its tour) on the
# simulated board (paced like the real 115200-baud line) behind morvaned, with `morvane
# events` printing beside it, under a virtual X display;
# lets the board raise a few events, shows each of the seven pages in turn after its load
# and saves a picture of each into OUT_DIR.
# Usage: page_tour.sh BUILD_DIR OUT_DIR   (built: morvane-sim, morvaned, utility_showcase, morvane)
set -euo pipefail
build=$1 out=$2
mkdir -p "$out"
work=$(mktemp -d)
sim="" daemon="" events=""
cleanup() {
  for pid in $events $daemon $sim; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/console"
"$build/simulator/morvane-sim" --link "$work/port" --pace-baud 115200 --processing-delay 1 \
  <"$work/console" >"$work/simulator.log" 2>&1 &
sim=$!
exec 3>"$work/console"
for _ in $(seq 100); do [[ -e $work/port ]] && break; sleep 0.05; done
"$build/daemon/morvaned" --port "$work/port" --socket "$work/morvane.sock" 2>"$work/daemon.log" &
daemon=$!
for _ in $(seq 100); do [[ -S $work/morvane.sock ]] && break; sleep 0.05; done
MORVANE_SOCKET="$work/morvane.sock" "$build/cli/morvane" events &
events=$!

# The showcase's sleep key suspends nothing: its stand-in only says what it would do.
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  "$build/utility/showcase/utility_showcase" --port "$work/morvane.sock" --tour "$out" >"$work/tour" 2>"$work/utility.log" &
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
