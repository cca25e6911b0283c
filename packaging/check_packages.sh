#!/usr/bin/env bash
# The packages as Debian and an integrator meet them: lintian finds nothing (no error, no
# warning, no information that is not overridden with its reason); the library exports
# its C API and nothing else, and its symbols file is what dpkg-gensymbols finds. Then
# they are unpacked into a scratch root (the host's system is not touched), each installed
# example is built against the installed files as its first comment shows (the service
# twice, with CMake and with pkg-config) and run from there against the installed
# simulator; "man 3" and apropos find the library's pages; the installed morvane reads the
# simulated board too, and the metrics service's command writes its file; the installed
# morvane-publish checks a configuration; Cockpit's bridge
# finds the web console's page;
# apt accepts python3-morvane (a simulated install) and its package imports and reads the board.
#   packaging/check_packages.sh PACKAGE_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
packages=$(cd "$1" && pwd)
work=$(mktemp -d)
sim_pid=""
trap '[[ -n $sim_pid ]] && kill $sim_pid 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

echo "--- lintian"
lintian --fail-on error,warning,info --display-info --tag-display-limit 0 "$packages"/*.deb

echo "--- the library package: shlibs for this version and later, an ldconfig trigger, no maintainer scripts"
library_deb=$(ls "$packages"/libmorvane1_*.deb)
dpkg-deb -I "$library_deb" shlibs | grep -q "libmorvane1 (>= " || { echo "shlibs: not >="; exit 1; }
dpkg-deb -I "$library_deb" triggers | grep -qx "activate-noawait ldconfig" || { echo "no ldconfig trigger"; exit 1; }
if dpkg-deb -I "$library_deb" | grep "bytes, " | grep -qE " (postinst|postrm|preinst|prerm) "; then
  echo "maintainer scripts in $library_deb"; exit 1
fi

scratch=$work/root
for deb in "$packages"/*.deb; do dpkg-deb -x "$deb" "$scratch"; done
libdir=$(dirname "$(find "$scratch/usr/lib" -name 'libMorvane.so.1' | head -n 1)")
export LD_LIBRARY_PATH=$libdir

echo "--- the library exports its C API and nothing else, exactly as its symbols file lists (a new export needs its line)"
nm -D --defined-only "$libdir/libMorvane.so.1" |
  awk '!($2 == "T" && $3 ~ /^[A-Z][A-Za-z0-9_]*@@MORVANE_1$/) && $3 != "MORVANE_1" {print "not the C API:", $0; bad = 1} END {exit bad}'
symbols_check=$work/symbols-check
mkdir -p "$symbols_check/debian"
printf 'Source: morvane\n\nPackage: libmorvane1\nArchitecture: any\n' >"$symbols_check/debian/control"
dpkg-deb -I "$library_deb" symbols >"$symbols_check/debian/symbols"
dpkg-deb -x "$library_deb" "$symbols_check/package"
(cd "$symbols_check" && dpkg-gensymbols -plibmorvane1 -Ppackage -v"$(dpkg-deb -f "$library_deb" Version)" -c4 \
  -Idebian/symbols -Ogenerated >/dev/null)

export PKG_CONFIG_PATH=$libdir/pkgconfig
# Installed, the file names only what a system's own directories do not give.
flags=$(pkg-config --cflags --libs morvane | xargs)
[[ $flags == "-lMorvane" ]] || { echo "pkg-config gives $flags on an installed system, not only -lMorvane"; exit 1; }

# Each installed example is built in a copy of its directory by the commands its first
# comment shows (its lines "$ COMMAND"), against the scratch root (pkg-config's paths
# through PKG_CONFIG_SYSROOT_DIR); CMake generates for Ninja, which the setup installs.
export CMAKE_PREFIX_PATH=$scratch/usr PKG_CONFIG_SYSROOT_DIR=$scratch CMAKE_GENERATOR=Ninja
examples=$scratch/usr/share/doc/libmorvane-dev/examples
cp -r "$examples" "$work/examples"
for source in read_board.c watchdog_service/watchdog_service.cpp; do
  [[ -f $examples/$source ]] || { echo "missing: the example $source"; exit 1; }
  commands=$(awk 'NR > 1 && !/^ *(\*|\/\/)/ { exit } { if (sub(/^ *(\*|\/\/) *\$ /, "")) print }' "$work/examples/$source")
  [[ -n $commands ]] || { echo "$source: its first comment shows no build command"; exit 1; }
  while read -r command; do
    echo "--- the example $source: $command"
    (cd "$work/examples/$(dirname "$source")" && eval "$command" >/dev/null </dev/null)
  done <<<"$commands"
done

echo "--- the example read_board built against the installed simulator"
bash "$root/tests/library/read_board_against_simulator.sh" "$scratch/usr/bin/morvane-sim" "$work/examples/read_board"
for service in build/watchdog_service watchdog_service; do
  echo "--- the example $service built against the installed simulator"
  bash "$root/tests/cli/watchdog_service_against_simulator.sh" "$scratch/usr/bin/morvane-sim" "$work/examples/watchdog_service/$service"
done

echo "--- the library's manual pages: man 3 finds each export's page, apropos the kit's pages"
export MANPATH=$scratch/usr/share/man
for name in GetSupplyVoltage ExBat_GetSmartBatteryVoltage Connect libMorvane; do
  page=$(man 3 "$name" 2>/dev/null) || true
  grep -q "$name" <<<"$page" || { echo "man 3 $name: no page"; exit 1; }
done
mandb --quiet --no-purge "$MANPATH"
found=$(apropos morvane) || true
grep -q "^GetSupplyVoltage (3)" <<<"$found" || { echo "apropos morvane: no GetSupplyVoltage (3)"; exit 1; }

echo "--- the installed morvane against the installed simulator"
"$scratch/usr/bin/morvane-sim" --link "$work/port" --no-console >/dev/null 2>&1 &
sim_pid=$!
for _ in $(seq 200); do [[ -e $work/port ]] && break; sleep 0.05; done
"$scratch/usr/bin/morvane" --port "$work/port" info
"$scratch/usr/bin/morvane" --version

echo "--- the installed morvane-publish checks a configuration as its unit does before it starts"
printf '[Broker]\nAddress=mqtt.fleet.example\n' >"$work/publish.conf"
"$scratch/usr/sbin/morvane-publish" --config "$work/publish.conf" --check-config
"$scratch/usr/sbin/morvane-publish" --version
grep -qx "ExecStartPre=/usr/sbin/morvane-publish --check-config" "$scratch$(PKG_CONFIG_SYSROOT_DIR='' pkg-config systemd --variable=systemdsystemunitdir)/morvane-publish.service" ||
  { echo "morvane-publish.service does not check its configuration first"; exit 1; }

echo "--- the metrics service's command, into a directory of its own"
# The host's unit directory, as the packages were built for it: no sysroot in front.
unit_dir=$(PKG_CONFIG_SYSROOT_DIR='' pkg-config systemd --variable=systemdsystemunitdir)
unit=$scratch$unit_dir/morvane-metrics.service
command=$(sed -n 's/^ExecStart=//p' "$unit")
textfiles=$work/node-exporter
mkdir -p "$textfiles"
command=${command//\/var\/lib\/prometheus\/node-exporter/$textfiles}
MORVANE_PORT=$work/port ${command/\/usr\/bin\/morvane/$scratch/usr/bin/morvane}
grep -qx "morvane_up 1" "$textfiles/morvane.prom" || { echo "the metrics file does not say morvane_up 1"; exit 1; }
promtool check metrics < "$textfiles/morvane.prom"

echo "--- python3-morvane: apt resolves it beside the library (simulated), and it imports and reads the simulated board"
apt-get install --simulate -qq "$packages"/python3-morvane_*.deb "$library_deb" >/dev/null
PYTHONPATH=$scratch/usr/lib/python3/dist-packages /usr/bin/python3 -c '
import sys, morvane
assert morvane.__file__.startswith(sys.argv[1]), morvane.__file__
with morvane.Board(port=sys.argv[2]) as board:
    print("python3-morvane: MCU firmware", board.mcu_version, "input", board.input_voltage, "V")
' "$scratch" "$work/port"

for file in usr/share/man/man1/morvane.1.gz usr/share/man/man1/morvane-sim.1.gz \
            usr/share/bash-completion/completions/morvane usr/share/zsh/vendor-completions/_morvane \
            usr/share/fish/vendor_completions.d/morvane.fish "${unit_dir#/}/morvane-metrics.timer" \
            usr/include/Morvane.h usr/share/doc/libmorvane1/copyright usr/share/doc/morvane/changelog.gz \
            usr/share/man/man8/morvane-publish.8.gz usr/share/man/man5/morvane-publish.conf.5.gz \
            usr/share/morvane/publish-event.schema.json; do
  [[ -f $scratch/$file ]] || { echo "missing: $file"; exit 1; }
done
[[ -n $(find "$scratch/usr/lib" -path '*udev/rules.d/60-morvane.rules') ]] || { echo "missing: the udev rule"; exit 1; }
echo "--- the web console's page: under /usr/share/cockpit/morvane with every module it loads, found by Cockpit's bridge"
cockpit_deb=$(ls "$packages"/cockpit-morvane_*.deb)
depends=$(dpkg-deb -f "$cockpit_deb" Depends)
for needed in "cockpit-bridge (>= 287)" "morvane (>= "; do
  [[ $depends == *"$needed"* ]] || { echo "cockpit-morvane depends on $depends: not $needed"; exit 1; }
done
page=$scratch/usr/share/cockpit/morvane
loaded=$(grep -ohE '(src|href)="[^"./][^"]*"|from "\./[^"]+"' "$page"/index.html "$page"/*.js | sed -E 's/^[a-z]+ ?=?"(\.\/)?//; s/"$//' | sort -u)
for file in manifest.json $loaded; do
  [[ -f $page/$file ]] || { echo "cockpit-morvane: missing usr/share/cockpit/morvane/$file"; exit 1; }
done
found=$(XDG_DATA_DIRS=$scratch/usr/share HOME=$work cockpit-bridge --packages)
grep -qE "^morvane +Morvane board +$page$" <<<"$found" || { echo "cockpit-bridge does not find the page in $page"; exit 1; }

echo "--- packages checked"
