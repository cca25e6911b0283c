#!/usr/bin/env bash
# Remakes the README's pictures of the web console's page, light and dark, 1400 and 360 px
# wide (docs/screenshots/cockpit-light.png, cockpit-dark.png, cockpit-light-360.png,
# cockpit-dark-360.png), with the page's browser test and morvane-agent.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
dir=$("$root/scripts/build_demo.sh")
ninja -C "$dir" morvane-agent >&2
/usr/bin/python3 "$root/tests/cockpit/console_page_test.py" --simulator "$dir/simulator/morvane-sim" \
  --daemon "$dir/daemon/morvaned" --cli "$dir/cli/morvane" --agent "$dir/agent/morvane-agent" \
  --page "$root/cockpit" --screenshots "$root/docs/screenshots"
