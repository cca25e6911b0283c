#!/usr/bin/env bash
# The journal's catalog of morvane-publish, as journalctl reads it from a scratch root, has
# an entry for each MESSAGE_ID the publisher logs, and its manual names the same ones.
#   catalog_and_manual_test.sh CATALOG MANUAL
set -euo pipefail
catalog=$1 manual=$2
root=$(mktemp -d "${TEST_TMPDIR:-/tmp}/publish-catalog-XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/usr/lib/systemd/catalog"
cp "$catalog" "$root/usr/lib/systemd/catalog/"
journalctl --root="$root" --update-catalog
listed=$(journalctl --root="$root" --list-catalog | awk '$2 == "morvane-publish:" {print $1}' | sort)
[[ $(wc -l <<<"$listed") -eq 4 ]] || { echo "the catalog lists: $listed"; exit 1; }
documented=$(grep -oE '^\.B [0-9a-f]{32}$' "$manual" | cut -c4- | sort)
[[ $listed == "$documented" ]] || { echo "the catalog's ids: $listed; the manual's: $documented"; exit 1; }
echo "catalog and manual: $(tr '\n' ' ' <<<"$listed")"
