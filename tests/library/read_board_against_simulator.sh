#!/usr/bin/env bash
# The demo's path end to end: the C client reads every area of the simulated board
# through the shared library and receives the board's events.
set -euo pipefail
sim=$1 client=$2
source "$(dirname "$0")/../support/simulator_console.sh"
work=$(mktemp -d)
sim_pid=""
trap '[[ -n $sim_pid ]] && kill $sim_pid 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

start_simulator "$sim" "$work"

MORVANE_PORT=/dev/morvane-no-such-port "$client" --port "$work/port" --watch 2 >"$work/out" &
client_pid=$!
for _ in $(seq 200); do grep -q "watching events" "$work/out" 2>/dev/null && break; sleep 0.05; done
echo "key sleep" >&3
echo "alarm 0x12" >&3
echo "battery 0x04" >&3
wait "$client_pid"   # fails the test when any read failed
cat "$work/out"
for line in "MCU firmware" "supply voltage" "PoE total output" "battery capacity" \
            "event: sleep key" "event: system alarm 0x12" "event: battery module 0x04"; do
  grep -q "$line" "$work/out" || { echo "missing: $line"; exit 1; }
done
# A port that is not there: the result's text, and no reads.
if "$client" --port "$work/no-such-port" >"$work/missing"; then echo "a missing port connected"; exit 1; fi
grep -qx "Connect to device failed: Not connected (-1)" "$work/missing" || { cat "$work/missing"; exit 1; }
