#!/usr/bin/env bash
# The library's section-3 pages as the build writes them: every export of the built
# library is found by "man 3 NAME" on a page whose NAME section lists it, and every page
# renders without a warning from groff or man and has a NAME section lexgrog reads.
#   library_man_pages_test.sh LIBRARY MAN3_DIR
set -euo pipefail
library=$1 pages=$(cd "$2" && pwd)
export MANPATH=$(dirname "$pages") LC_ALL=C.UTF-8 MANWIDTH=80
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Each export's file in the section, as "man 3 NAME" finds it, and the names its page's
# NAME section gives (what lexgrog reads for whatis and apropos).
exports=$(nm -D --defined-only "$library" | awk '$2 == "T" { sub("@.*", "", $3); print $3 }')
[[ $(wc -l <<<"$exports") -ge 80 ]] || fail "only these exports found in $library: $exports"
named=$(lexgrog "$pages"/*.3.gz 2>/dev/null | sed -n 's/^\([^:]*\): "\([^ ]*\) - .*/\1 \2/p')
for name in $exports; do
  page=$(readlink -f "$pages/$name.3.gz")
  [[ -f $page ]] || { fail "$name has no page"; continue; }
  grep -qx "$page $name" <<<"$named" || fail "$name: its page $page does not name it"
done
man -w 3 GetSupplyVoltage >/dev/null 2>&1 || fail "man 3 GetSupplyVoltage finds no page"

for page in "$pages"/*.3.gz; do
  [[ -L $page ]] && continue
  warnings=$(zcat "$page" | groff -man -ww -Tutf8 -z 2>&1)
  [[ -z $warnings ]] || fail "groff on $page: $warnings"
  warnings=$(man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "man on $page: $warnings"
  lexgrog "$page" >/dev/null || fail "lexgrog cannot read the NAME section of $page"
done

((failures == 0)) && echo "every export has its page; every page renders cleanly"
exit $((failures > 0))
