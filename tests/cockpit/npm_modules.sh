#!/usr/bin/env bash
# Installs what the page's browser test and its lint stage take from npm, exactly as
# package-lock.json pins them, into tests/cockpit/node_modules (once: again only when the
# lock file changes); prints that directory. npm keeps its downloads in its own cache.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
stamp=$here/node_modules/.installed-lock
if ! cmp -s "$here/package-lock.json" "$stamp" 2>/dev/null; then
  (cd "$here" && npm ci --no-audit --no-fund --prefer-offline >&2)
  cp "$here/package-lock.json" "$stamp"
fi
echo "$here/node_modules"
