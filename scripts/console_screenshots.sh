#!/usr/bin/env bash
# Remakes the README's pictures of the web console's page, light and dark
# (docs/screenshots/cockpit-light.png, cockpit-dark.png), with the page's browser test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" >&2
dir="$root/build-demo"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORVANE_BUILD_TESTS=OFF -DMORVANE_BUILD_BENCH=OFF >/dev/null
ninja -C "$dir" morvane-sim morvaned morvane >&2
/usr/bin/python3 "$root/tests/cockpit/console_page_test.py" --simulator "$dir/simulator/morvane-sim" \
  --daemon "$dir/daemon/morvaned" --cli "$dir/cli/morvane" --page "$root/cockpit" --screenshots "$root/docs/screenshots"
