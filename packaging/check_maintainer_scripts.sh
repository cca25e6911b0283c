#!/usr/bin/env bash
# The packages' maintainer scripts as an administrator meets them, in a scratch root (dpkg
# --root, systemctl --root; the scripts run outside a chroot with DPKG_ROOT set, so the
# host's system and its systemd are never touched): installed, the units are not enabled;
# enabled by the administrator, they stay enabled across a reinstallation; purged, no link,
# unit, state, metrics file or directory of theirs is left. The agent's unit is the one
# enabled on installation, with morvaned.socket; disabled by the administrator, it stays
# disabled across a reinstallation.
#   packaging/check_maintainer_scripts.sh PACKAGE_DIR
set -euo pipefail
packages=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_maintainer_scripts: $*" >&2; exit 1; }

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# What systemd's package makes, prometheus-node-exporter's textfile directory and the
# agent's state directory.
install -d -m 0755 "$root/etc/systemd/system" "$root/var/lib/systemd" "$root/var/lib/prometheus/node-exporter" \
  "$root/var/lib/morvane"

# The other packages of a real system (libc, systemd, the node exporter) are not in the
# scratch root's database: their dependencies are not checked.
# dpkg's warnings about them are shown only when dpkg fails.
in_root() {
  dpkg --root="$root" --force-script-chrootless --force-depends --log=/dev/null "$@" >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log"; fail "dpkg $*"; }
}
# Everything in the scratch root but dpkg's own database.
contents() { (cd "$root" && find . -path ./var/lib/dpkg -prune -o -print | LC_ALL=C sort); }
before=$(contents)

debs=()
for package in libmorvane1 morvane morvaned morvane-publish; do debs+=("$(ls "$packages/${package}"_*.deb)"); done
units=(morvane-metrics.timer morvaned.socket morvaned-read-only.socket morvane-publish.service)

echo "--- installed: no unit enabled"
in_root --install "${debs[@]}"
for unit in "${units[@]}" morvane-metrics.service morvaned.service; do
  [[ -f $root$(pkg-config systemd --variable=systemdsystemunitdir)/$unit ]] || fail "$unit is not installed"
  state=$(systemctl --root="$root" is-enabled "$unit" || true)
  # (a unit that only names another in [Install] is "indirect")
  [[ $state == disabled || $state == static || $state == indirect ]] || fail "$unit is $state on installation"
done

echo "--- enabled by the administrator, the metrics file written: still enabled after a reinstallation"
systemctl --quiet --root="$root" enable "${units[@]}"
links=$(cd "$root/etc/systemd/system" && find . -type l | LC_ALL=C sort)
[[ $links == *timers.target.wants/morvane-metrics.timer* && $links == *sockets.target.wants/morvaned.socket* ]] ||
  fail "enabling made no links: $links"
touch "$root/var/lib/prometheus/node-exporter/morvane.prom" "$root/var/lib/prometheus/node-exporter/morvane.prom.tmp.4242" \
  "$root/var/lib/morvane/publish.cursor" "$root/var/lib/morvane/publish.cursor.tmp.4242" "$root/var/lib/morvane/publish.status"
in_root --install "${debs[@]}"
for unit in "${units[@]}"; do
  [[ $(systemctl --root="$root" is-enabled "$unit") == enabled ]] || fail "$unit is no longer enabled after a reinstallation"
done

echo "--- purged: nothing of theirs is left"
in_root --purge morvane-publish morvaned morvane libmorvane1
after=$(contents)
if [[ $after != "$before" ]]; then
  diff <(echo "$before") <(echo "$after") || true
  fail "the purge left the lines marked > above"
fi
echo "--- morvane-agent installed: its unit and morvaned.socket enabled"
agent_debs=("$(ls "$packages"/libmorvane1_*.deb)" "$(ls "$packages"/morvaned_*.deb)" "$(ls "$packages"/morvane-agent_*.deb)")
in_root --install "${agent_debs[@]}"
for unit in morvane-agent.service morvaned.socket; do
  [[ $(systemctl --root="$root" is-enabled "$unit") == enabled ]] || fail "$unit is not enabled by installing morvane-agent"
done
systemctl --quiet --root="$root" disable morvane-agent.service
in_root --install "${agent_debs[@]}"
[[ $(systemctl --root="$root" is-enabled morvane-agent.service) == disabled ]] ||
  fail "morvane-agent.service, disabled by the administrator, was enabled again by a reinstallation"
in_root --purge morvane-agent morvaned libmorvane1
after=$(contents)
if [[ $after != "$before" ]]; then
  diff <(echo "$before") <(echo "$after") || true
  fail "the purge of morvane-agent left the lines marked > above"
fi
echo "--- maintainer scripts checked"
