#!/usr/bin/env bash
# The lint stage of the web console page: eslint (pinned in package-lock.json) over the
# page's own JavaScript in cockpit/, warnings as errors.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
modules=$("$here/npm_modules.sh")
cd "$here/../../cockpit"
"$modules/.bin/eslint" --config "$here/eslint.config.mjs" --max-warnings 0 .
