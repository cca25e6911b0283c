#!/usr/bin/env bash
# Remakes the README's pictures of the utility's pages in docs/screenshots/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$("$root/scripts/build_demo.sh")
"$root/scripts/page_tour.sh" "$dir" "$root/docs/screenshots"
