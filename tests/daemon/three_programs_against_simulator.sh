#!/usr/bin/env bash
# Three programs on one simulated board through morvaned, as they run in a vehicle: the
# example service feeding the watchdog, `morvane events`, and the utility (offscreen)
# loading each of its pages, all at once. Every event reaches both event consumers, the
# watchdog is fed throughout, no call fails, and the daemon drops nobody.
#   three_programs_against_simulator.sh MORVANE_SIM MORVANED WATCHDOG_SERVICE MORVANE UTILITY
set -euo pipefail
sim=$1 daemon=$2 service=$3 morvane=$4 utility=$5
source "$(dirname "$0")/../support/simulator_console.sh"
work=$(mktemp -d)
sim_pid="" pids=""
trap 'for p in $pids $sim_pid; do kill $p 2>/dev/null || true; done; wait 2>/dev/null; rm -rf "$work"' EXIT

wait_for() {  # wait_for FILE TEXT: until the file holds the text (10 s at most)
  for _ in $(seq 200); do grep -q -- "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done
  echo "missing in $1: $2"; cat "$1"; exit 1
}

start_simulator "$sim" "$work"
"$daemon" --port "$work/port" --socket "$work/morvane.sock" 2>"$work/daemon.log" &
pids="$!"
for _ in $(seq 200); do [[ -S $work/morvane.sock ]] && break; sleep 0.05; done

"$service" --port "$work/morvane.sock" --timeout 3 >"$work/service" 2>&1 &
service_pid=$!
pids="$pids $service_pid"
MORVANE_SOCKET="$work/morvane.sock" "$morvane" events >"$work/events" 2>&1 &
pids="$pids $!"
wait_for "$work/service" "watchdog enabled: 3 s, fed every 1 s"
wait_for "$work/daemon.log" "(morvane) uid"   # morvane events has connected
mkdir "$work/pictures"
# The sleep key suspends nothing here: the utility's stand-in only says what it would do.
MORVANE_SUSPEND_STAND_IN=succeed QT_QPA_PLATFORM=offscreen \
  "$utility" --port "$work/morvane.sock" --tour "$work/pictures" >"$work/tour" 2>"$work/utility.log" &
utility_pid=$!
for round in 1 2 3; do
  echo "key sleep" >&3
  echo "alarm 0x1$round" >&3
  echo "battery 0x0$round" >&3
  sleep 1
done
utility_status=0
wait "$utility_pid" || utility_status=$?
[[ $utility_status -eq 0 ]] || { echo "the utility exited with $utility_status"; cat "$work/utility.log"; exit 1; }
[[ $(wc -l <"$work/tour") -eq 7 ]] || { echo "the utility did not load its seven pages"; cat "$work/tour"; exit 1; }
sleep 4   # longer than the time-out: only the feeding keeps the watchdog from running out

for round in 1 2 3; do
  for consumer in service events; do
    for event in "sleep key" "0x1$round" "0x0$round"; do
      [[ $(grep -c -- "$event" "$work/$consumer") -ge 1 ]] || { echo "$consumer missed $event"; cat "$work/$consumer"; exit 1; }
    done
  done
done
[[ $(grep -c "sleep key" "$work/events") -eq 3 ]] || { echo "morvane events: not three sleep keys"; cat "$work/events"; exit 1; }
[[ $(grep -c "event: sleep key" "$work/service") -eq 3 ]] || { echo "service: not three sleep keys"; cat "$work/service"; exit 1; }
echo "state" >&3
wait_for "$work/sim.log" "watchdog enabled (3 s)"
if grep -q "watchdog timed out\|expired" "$work/sim.log"; then echo "the watchdog ran out"; cat "$work/sim.log"; exit 1; fi
if grep -q -i "fail" "$work/service"; then echo "a call of the service failed"; cat "$work/service"; exit 1; fi
if grep -q "dropped\|stopped reading" "$work/daemon.log"; then echo "the daemon dropped a program"; cat "$work/daemon.log"; exit 1; fi
kill -TERM "$service_pid"
wait "$service_pid"
grep -q "stopped, watchdog disabled" "$work/service" || { echo "the service did not stop cleanly"; cat "$work/service"; exit 1; }
echo "three programs shared the board: $(wc -l <"$work/events") events printed by morvane events, the utility's seven pages loaded"
