#!/usr/bin/env bash
# Remakes the README's pictures of the web console's page, light and dark
# (docs/screenshots/cockpit-light.png, cockpit-dark.png), with the page's browser test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
dir=$("$root/scripts/build_demo.sh")
/usr/bin/python3 "$root/tests/cockpit/console_page_test.py" --simulator "$dir/simulator/morvane-sim" \
  --daemon "$dir/daemon/morvaned" --cli "$dir/cli/morvane" --page "$root/cockpit" --screenshots "$root/docs/screenshots"
