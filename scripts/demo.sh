#!/usr/bin/env bash
# Sets up and builds the kit, starts the simulated board on a pseudo-terminal (paced like
# the real 115200-baud line) and runs the main job against it: a C client reads every
# area of the board through libMorvane, then shows the board's events (sleep key, system
# alarm, battery module) arriving at its callbacks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

dir="$root/build-demo"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORVANE_BUILD_TESTS=OFF -DMORVANE_BUILD_BENCH=OFF >/dev/null
ninja -C "$dir" morvane-sim read_board

work=$(mktemp -d)
sim=""
cleanup() {
  [[ -n $sim ]] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The simulator reads its commands from a pipe that this script keeps open.
mkfifo "$work/console"
"$dir/simulator/morvane-sim" --link "$work/port" --pace-baud 115200 --processing-delay 1 \
  <"$work/console" >"$work/simulator.log" 2>&1 &
sim=$!
exec 3>"$work/console"
for _ in $(seq 100); do [[ -e $work/port ]] && break; sleep 0.05; done
echo "simulated board on $(readlink "$work/port")"

MORVANE_PORT="$work/port" "$dir/examples/read_board" --watch 3 &
reader=$!
sleep 1.5
echo "key sleep" >&3
echo "alarm 0x05" >&3
echo "battery 0x01" >&3
wait "$reader"
echo "quit" >&3
