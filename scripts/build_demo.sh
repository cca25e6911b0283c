#!/usr/bin/env bash
# Sets up what the demo needs and builds what the demo and the screenshots run (the simulator,
# the daemon, the utility's window with its demo switches and the command-line tool) in build-demo/; prints that directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" demo >&2
dir="$root/build-demo"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORVANE_BUILD_TESTS=OFF -DMORVANE_BUILD_BENCH=OFF >/dev/null
ninja -C "$dir" morvane-sim morvaned utility_showcase morvane >&2
echo "$dir"
