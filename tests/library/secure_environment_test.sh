#!/usr/bin/env bash
# A program that links the library and runs set-user-ID (AT_SECURE) ignores the
# library's environment variables, so that its caller cannot point it at another device,
# socket or file, nor switch on the trace or a real-time thread. Run by root: for each
# variable the probe runs as nobody twice, once plainly (the variable takes effect, which
# shows that the case can fail) and once as a set-user-ID copy (the variable is ignored).
# Where the library chooses the line itself the copy belongs to the user daemon, so that
# nothing but the test's own boards can be reached; where the probe names the line the
# copy belongs to root, whose privilege a real-time thread needs (the plain run has that
# privilege alone, CAP_SYS_NICE).
#   secure_environment_test.sh ENVIRONMENT_PROBE MORVANE_SIM MORVANED
set -euo pipefail
probe=$1 sim=$2 daemon=$3
if [[ $(id -u) -ne 0 ]]; then
  echo "needs root: it runs a set-user-ID program as another user"
  exit 77
fi
# Under the build tree, where set-user-ID programs run (a temporary directory may be
# mounted nosuid).
work=$(mktemp -d "$PWD/secure_environment.XXXXXX")
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$probe" "$work/probe"
install -o daemon -g root -m 4755 "$probe" "$work/probe-as-daemon"
install -o root -g root -m 4755 "$probe" "$work/probe-as-root"

# Two simulated boards: one on a port that nobody may open, one behind a daemon whose
# socket is open to nobody's group.
for board in direct shared; do
  "$sim" --link "$work/$board" --no-console >/dev/null 2>&1 &
  pids+=($!)
done
for _ in $(seq 200); do [[ -e $work/direct && -e $work/shared ]] && break; sleep 0.05; done
chmod 666 "$(readlink -f "$work/direct")"
"$daemon" --port "$work/shared" --socket "$work/daemon.sock" --group nogroup 2>"$work/daemon.log" &
pids+=($!)
for _ in $(seq 200); do [[ -S $work/daemon.sock ]] && break; sleep 0.05; done

# A raw SMBIOS table whose BIOS Information structure names the version "Table 7.1".
{
  printf '\000\022\000\000\001\002'; printf '\000%.0s' {1..12}
  printf 'Vendor\000Table 7.1\000\000'
  printf '\177\004\000\000\000\000'
} >"$work/smbios"
chmod 644 "$work/smbios"

# Each variable, the probe's argument ("connect": Connect's own choice; a device; none),
# the owner of the set-user-ID copy, and the line the probe prints (or the trace on
# standard error) when the variable is read.
cases=(
  "MORVANE_PORT|$work/direct|connect|daemon|connect 1"
  "MORVANE_SOCKET|$work/daemon.sock|connect|daemon|connect 1"
  "MORVANE_TRACE|1|$work/direct|root|morvane tx:"
  "MORVANE_REALTIME|1|$work/direct|root|realtime 1"
  "MORVANE_SMBIOS_TABLE|$work/smbios||daemon|bios Table 7.1"
)

# run_as_nobody PROGRAM VARIABLE VALUE [ARGUMENT]: its standard output and error.
run_as_nobody() {
  local program=$1 variable=$2 value=$3
  shift 3
  setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=+sys_nice --ambient-caps=+sys_nice -- \
    env "$variable=$value" "$program" "$@" 2>&1 || true
}

failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r variable value argument owner effect <<<"$row"
  plain=$(run_as_nobody "$work/probe" "$variable" "$value" ${argument:+"$argument"})
  secure=$(run_as_nobody "$work/probe-as-$owner" "$variable" "$value" ${argument:+"$argument"})
  if ! grep -q "^at_secure 0" <<<"$plain" || ! grep -q "^$effect" <<<"$plain"; then
    echo "FAIL: $variable: without AT_SECURE the probe did not show \"$effect\":"; echo "$plain"
    failures=$((failures + 1))
  elif ! grep -q "^at_secure 1" <<<"$secure"; then
    echo "FAIL: the set-user-ID probe does not run with AT_SECURE (a nosuid mount?):"; echo "$secure"
    failures=$((failures + 1))
  elif grep -q "^$effect" <<<"$secure" || { [[ $argument == /* ]] && ! grep -q "^query 1" <<<"$secure"; }; then
    echo "FAIL: $variable: read by a set-user-ID program:"; echo "$secure"
    failures=$((failures + 1))
  else
    echo "ok: $variable ignored with AT_SECURE"
  fi
done
exit $((failures > 0))
