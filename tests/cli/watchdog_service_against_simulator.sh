#!/usr/bin/env bash
# The integrator's example service against the simulated board, as a user runs both:
# it prints the versions and the board's events, keeps a 3-second watchdog fed for
# longer than the time-out, and on SIGTERM disables the watchdog and exits with 0.
#   watchdog_service_against_simulator.sh MORVANE_SIM WATCHDOG_SERVICE
set -euo pipefail
sim=$1 service=$2
source "$(dirname "$0")/../support/simulator_console.sh"
work=$(mktemp -d)
sim_pid="" service_pid=""
trap '[[ -n $service_pid ]] && kill $service_pid 2>/dev/null; [[ -n $sim_pid ]] && kill $sim_pid 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

start_simulator "$sim" "$work"

wait_for() {  # wait_for FILE TEXT: until the file holds the text (10 s at most)
  for _ in $(seq 200); do grep -q -- "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done
  echo "missing in $1: $2"; cat "$1"; exit 1
}

"$service" --port "$work/port" --timeout 3 >"$work/out" 2>&1 &
service_pid=$!
wait_for "$work/out" "watchdog enabled: 3 s, fed every 1 s"
echo "key sleep" >&3
echo "alarm 0x12" >&3
echo "battery 0x04" >&3
wait_for "$work/out" "event: battery module 0x04"
sleep 4   # longer than the time-out: only the feeding keeps the watchdog from running out
echo "state" >&3
wait_for "$work/sim.log" "watchdog enabled (3 s)"
if grep -q "watchdog timed out\|expired" "$work/sim.log"; then echo "the watchdog ran out"; cat "$work/sim.log"; exit 1; fi

kill -TERM "$service_pid"
status=0
wait "$service_pid" || status=$?
service_pid=""
[[ $status -eq 0 ]] || { echo "watchdog_service exited with $status"; cat "$work/out"; exit 1; }
echo "state" >&3
wait_for "$work/sim.log" "watchdog disabled"
cat "$work/out"
for line in "library 1.0" "MCU firmware 21, PCB B" "event: sleep key" "event: system alarm 0x12" \
            "event: battery module 0x04" "stopped, watchdog disabled"; do
  grep -q -- "$line" "$work/out" || { echo "missing: $line"; exit 1; }
done
