#!/usr/bin/env bash
# Remakes the README's pictures of the utility's pages in docs/screenshots/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
dir="$root/build-demo"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORVANE_BUILD_TESTS=OFF -DMORVANE_BUILD_BENCH=OFF >/dev/null
ninja -C "$dir" morvane-sim Morvane_Utility
"$root/scripts/page_tour.sh" "$dir" "$root/docs/screenshots"
