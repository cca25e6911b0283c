#!/usr/bin/env bash
# The metrics unit as a vehicle runs it, end to end: the packaged morvane-metrics.service's
# own command, with its environment, run as its user with its capabilities (setpriv),
# writes its file into a textfile directory made as Debian's prometheus-node-exporter
# makes it (root:root 0755); Debian's node exporter, on 127.0.0.1 with only the textfile
# collector, serves the series over HTTP; a directory the unit may not write fails the
# unit (its exit status is not among those it counts as success). With the packaged
# morvaned owning the port, the unit reads through the daemon's read-only socket. The
# board is the packaged simulator, named through MORVANE_PORT, and the daemon's sockets
# are in a scratch directory, so no host port or socket is ever used.
#   packaging/check_metrics_unit.sh PACKAGE_DIR
set -euo pipefail
packages=$(cd "$1" && pwd)
work=$(mktemp -d)
chmod 0755 "$work"
sim_pid=""
exporter_pid=""
daemon_pid=""
cleanup() {
  [[ -n $exporter_pid ]] && kill "$exporter_pid" 2>/dev/null
  [[ -n $daemon_pid ]] && kill "$daemon_pid" 2>/dev/null
  [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check_metrics_unit: $*" >&2; exit 1; }

scratch=$work/root
for package in libmorvane1 morvane morvane-sim morvaned; do dpkg-deb -x "$(ls "$packages/${package}"_*.deb)" "$scratch"; done
export LD_LIBRARY_PATH
LD_LIBRARY_PATH=$(dirname "$(find "$scratch/usr/lib" -name 'libMorvane.so.1' | head -n 1)")

unit=$scratch$(pkg-config systemd --variable=systemdsystemunitdir)/morvane-metrics.service
setting() { sed -n "s/^$1=//p" "$unit"; }
textfile_directory=/var/lib/prometheus/node-exporter
socket_directory=/run/morvane

echo "--- the unit: $(setting User) without capabilities, status $(setting SuccessExitStatus) counted as success"
[[ $(setting User) == root && -z $(setting CapabilityBoundingSet) && $(grep -c '^CapabilityBoundingSet=$' "$unit") == 1 ]] ||
  fail "the unit is expected to run as root with an empty capability bounding set"
success_statuses=" 0 $(setting SuccessExitStatus) "
[[ $success_statuses != *" 5 "* ]] || fail "a file that cannot be written (status 5) counts as success"

# The unit's command as it would run, with the simulated board and the directory given.
"$scratch/usr/bin/morvane-sim" --link "$work/port" --no-console >/dev/null 2>&1 &
sim_pid=$!
for _ in $(seq 200); do [[ -e $work/port ]] && break; sleep 0.05; done
run_unit() {
  local directory=$1 command environment
  command=$(setting ExecStart)
  command=${command//$textfile_directory/$directory}
  command=${command/\/usr\/bin\/morvane/$scratch/usr/bin/morvane}
  environment=$(setting Environment)
  environment=${environment//$socket_directory/$work/run}
  # shellcheck disable=SC2046,SC2086  # the unit's environment and command are words
  env $environment MORVANE_PORT="$work/port" \
    setpriv --reuid="$(setting User)" --regid="$(setting User)" --clear-groups \
            --bounding-set=-all --inh-caps=-all --ambient-caps=-all --no-new-privs $command
}
unit_succeeds() {
  local status=0
  run_unit "$1" || status=$?
  echo "    exit status $status"
  [[ $success_statuses == *" $status "* ]]
}

textfiles=$work/node-exporter
install -d -o root -g root -m 0755 "$textfiles"
echo "--- the unit writes $textfiles/morvane.prom (root:root 0755, as Debian makes it)"
unit_succeeds "$textfiles" || fail "the unit failed on a directory it should write"
grep -qx "morvane_up 1" "$textfiles/morvane.prom" || fail "the file does not say morvane_up 1"
promtool check metrics <"$textfiles/morvane.prom"

echo "--- node exporter on 127.0.0.1, textfile collector only, serves the series"
listen=127.0.0.1:$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
prometheus-node-exporter --web.listen-address="$listen" --collector.disable-defaults --collector.textfile \
  --collector.textfile.directory="$textfiles" >"$work/exporter.log" 2>&1 &
exporter_pid=$!
scrape() { python3 -c 'import sys, urllib.request; sys.stdout.write(urllib.request.urlopen(sys.argv[1], timeout=5).read().decode())' "http://$listen/metrics"; }
served=""
for _ in $(seq 100); do served=$(scrape 2>/dev/null) && break; sleep 0.1; done
[[ -n $served ]] || { cat "$work/exporter.log"; fail "node exporter did not answer on $listen"; }
for series in 'morvane_up 1' 'node_textfile_scrape_error 0' 'morvane_input_voltage_volts 12.4' \
              'morvane_board_info{bios="unknown",library="1.0",mcu_boot_loader="2",mcu_dtp="3",mcu_firmware="KM730R21",pcb="B",poe_firmware="1.5"} 1' \
              'morvane_radio_on{module="1",radio="gps"} 1' 'morvane_poe_port_power_watts{port="3"} 13'; do
  grep -qxF "$series" <<<"$served" || { grep '^morvane_' <<<"$served" | head -n 20; fail "node exporter does not serve: $series"; }
done
echo "    $(grep -c '^morvane_' <<<"$served") morvane series served"

echo "--- with morvaned owning the port, the unit reads through its read-only socket"
mkdir -p "$work/run"
"$scratch/usr/sbin/morvaned" --port "$work/port" --socket "$work/run/morvane.sock" \
  --read-only-socket "$work/run/morvane-read-only.sock" 2>"$work/morvaned.log" &
daemon_pid=$!
for _ in $(seq 200); do [[ -S $work/run/morvane-read-only.sock ]] && break; sleep 0.05; done
# The daemon holds the port now, so the board answers only through the socket the unit names.
unit_succeeds "$textfiles" || fail "the unit failed through the daemon"
grep -qx "morvane_up 1" "$textfiles/morvane.prom" || { cat "$work/morvaned.log"; fail "through the daemon the file does not say morvane_up 1"; }
grep -q '^morvaned_requests_total{outcome="answered"} [1-9]' "$textfiles/morvane.prom" ||
  { grep '^morvaned_' "$textfiles/morvane.prom"; fail "through the daemon the file has no counters of the daemon's"; }
promtool check metrics <"$textfiles/morvane.prom"

echo "--- a directory the unit may not write fails the unit"
unwritable=$work/not-roots
install -d -o nobody -g nogroup -m 0755 "$unwritable"
if unit_succeeds "$unwritable"; then fail "the unit counted a file it could not write as success"; fi
[[ ! -e $unwritable/morvane.prom ]] || fail "a file was written where the unit has no right to write"
echo "--- the metrics unit checked"
