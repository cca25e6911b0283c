#!/usr/bin/env bash
# The packages as an integrator meets them: unpacked into a scratch root (the host's
# system is not touched), the example service built against the installed files twice,
# with CMake (find_package(Morvane)) and with pkg-config, and run from there against the
# installed simulator; the installed morvane reads the simulated board too.
#   packaging/check_packages.sh PACKAGE_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
packages=$(cd "$1" && pwd)
work=$(mktemp -d)
sim_pid=""
trap '[[ -n $sim_pid ]] && kill $sim_pid 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

scratch=$work/root
for deb in "$packages"/*.deb; do dpkg-deb -x "$deb" "$scratch"; done
libdir=$(dirname "$(find "$scratch/usr/lib" -name 'libMorvane.so.1' | head -n 1)")
export LD_LIBRARY_PATH=$libdir

echo "--- the example built with CMake against $scratch/usr"
cmake -S "$root/examples/watchdog_service" -B "$work/with-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$scratch/usr" >/dev/null
ninja -C "$work/with-cmake" >/dev/null

echo "--- the example built with pkg-config against $scratch/usr"
export PKG_CONFIG_PATH=$libdir/pkgconfig
mkdir -p "$work/with-pkg-config"
# shellcheck disable=SC2046  # the flags are words
c++ -std=c++20 -Wall -Wextra -Werror $(pkg-config --cflags morvane) "$root/examples/watchdog_service/watchdog_service.cpp" \
    $(pkg-config --libs morvane) -o "$work/with-pkg-config/watchdog_service"

for build in with-cmake with-pkg-config; do
  echo "--- the example built $build against the installed simulator"
  bash "$root/tests/cli/watchdog_service_against_simulator.sh" "$scratch/usr/bin/morvane-sim" "$work/$build/watchdog_service"
done

echo "--- the installed morvane against the installed simulator"
"$scratch/usr/bin/morvane-sim" --link "$work/port" --no-console >/dev/null 2>&1 &
sim_pid=$!
for _ in $(seq 200); do [[ -e $work/port ]] && break; sleep 0.05; done
"$scratch/usr/bin/morvane" --port "$work/port" info
"$scratch/usr/bin/morvane" --version
for file in usr/share/man/man1/morvane.1.gz usr/share/man/man1/morvane-sim.1.gz \
            usr/share/bash-completion/completions/morvane usr/include/Morvane.h; do
  [[ -f $scratch/$file ]] || { echo "missing: $file"; exit 1; }
done
[[ -n $(find "$scratch/usr/lib" -path '*udev/rules.d/60-morvane.rules') ]] || { echo "missing: the udev rule"; exit 1; }
echo "--- packages checked"
