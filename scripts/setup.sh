#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running the kit need.
# Idempotent: installs only what is missing. Runs apt-get as root (directly or via sudo).
set -euo pipefail

packages=(
  g++ gcc cmake ninja-build   # compilers (the sanitizer runtimes come with gcc) and build
  clang-format                # the format check of the utility's sources
  libgtest-dev                # the tests
  qt6-base-dev                # the utility (Widgets, Test, D-Bus)
  libqt6svg6                  # the utility's SVG icon
  fonts-dejavu-extra          # the dialog font, DejaVu Sans Condensed
  xvfb xauth                  # the demo and the screenshots on machines without a display
  dbus-daemon python3-dbusmock  # the suspend test's and the agent's private bus and mock logind
  libcli11-dev nlohmann-json3-dev  # the command-line tool's arguments and JSON
  libsystemd-dev              # morvaned: sd_notify and socket activation; morvane-agent: sd-event, sd-bus, sd-journal
  libinih-dev                 # morvane-agent and morvane-publish: their configuration files
  libmosquitto-dev            # morvane-publish: the broker's own client library
  mosquitto mosquitto-clients openssl  # morvane-publish's tests: a real broker, mosquitto_sub, their certificates
  systemd                     # systemd-socket-activate, for the daemon's socket-activation test; systemd.pc, where units go
  python3-jsonschema          # the tool's JSON checked against its schema
  python3-pytest              # the Python binding's tests
  prometheus                  # promtool, the check of the tool's metrics
  prometheus-node-exporter    # the metrics unit's file read back through node exporter
  fish zsh                    # the tool's completion tried in each shell
  dpkg-dev file pkg-config    # the Debian packages (CPack's dependency list) and their check
  lintian                     # the packages checked as Debian checks them
  python3                     # writes the library's section-3 pages from its header
  groff-base man-db           # those pages rendered and indexed (groff, man, lexgrog, mandb)
  clang-14 libclang-rt-14-dev  # the fuzz targets (libFuzzer and clang's sanitizer runtimes)
  cockpit-ws cockpit-bridge cockpit-system  # the web console that shows the page cockpit-morvane
  chromium chromium-driver python3-selenium  # the page's test in a headless browser
  libmodbus-dev               # the link benchmark's Modbus RTU client, for comparison
  libsqlite3-dev sqlite3      # the history database (morvane-agent writes it, morvane history reads it)
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  as_root=()
  [[ $(id -u) -eq 0 ]] || as_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests and the demo run a console of their own on 127.0.0.1 for as long as they
# need it. Installed here, the console's own socket would serve this machine on port 9090
# to the network from the next boot on: it is left disabled, as before the install.
if [[ " ${missing[*]:-} " == *" cockpit-ws "* ]]; then
  "${as_root[@]}" systemctl disable cockpit.socket >/dev/null 2>&1 || true
  "${as_root[@]}" systemctl stop cockpit.socket >/dev/null 2>&1 || true
fi
