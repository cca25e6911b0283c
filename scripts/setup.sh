#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing the kit need, in
# three sets: what building the kit and its demo need, what the web console's demo adds,
# and what the tests add. Says what is missing and how much apt will fetch before it
# installs it; idempotent: installs only what is missing. Runs apt-get as root (directly
# or via sudo).
#   scripts/setup.sh [demo | console | all]
# demo: ./scripts/demo.sh; console: also ./scripts/demo.sh --console; all (the default):
# also ./scripts/test.sh.
set -euo pipefail
want=${1:-all}

# Building the kit (every program and its packages) and showing the utility.
demo_packages=(
  g++ gcc cmake ninja-build   # compilers (the sanitizer runtimes come with gcc) and build
  qt6-base-dev                # the utility (Widgets, Test, D-Bus)
  libqt6svg6                  # the utility's SVG icon
  fonts-dejavu-extra          # the dialog font, DejaVu Sans Condensed
  xvfb xauth                  # the demo and the screenshots on machines without a display
  libcli11-dev nlohmann-json3-dev  # the command-line tool's arguments and JSON
  libsystemd-dev              # morvaned: sd_notify and socket activation; morvane-agent: sd-event, sd-bus, sd-journal
  libinih-dev                 # morvane-agent and morvane-publish: their configuration files
  libmosquitto-dev            # morvane-publish: the broker's own client library
  libsqlite3-dev              # the history database (morvane-agent writes it, morvane history reads it)
  systemd                     # systemd.pc, where units go; systemd-socket-activate for the daemon's test
  pkg-config                  # finds libsystemd and systemd.pc
  python3                     # writes the library's section-3 pages from its header
)
# The web console that shows the page cockpit-morvane.
console_packages=(
  cockpit-ws cockpit-bridge cockpit-system
)
# The tests, the fuzz targets, the benchmarks and the packages' checks.
test_packages=(
  clang-format                # the format check of the tree's C and C++ sources
  libgtest-dev                # the tests
  dbus-daemon python3-dbusmock  # the suspend test's and the agent's private bus and mock logind
  mosquitto mosquitto-clients openssl  # morvane-publish's tests: a real broker, mosquitto_sub, their certificates
  python3-jsonschema          # the tool's JSON checked against its schema
  python3-pytest              # the Python binding's tests
  mypy                        # the Python binding's types checked with --strict
  python3-setuptools python3-venv  # the Python binding built offline into a virtual environment
  prometheus                  # promtool, the check of the tool's metrics
  prometheus-node-exporter    # the metrics unit's file read back through node exporter
  fish zsh                    # the tool's completion tried in each shell
  dpkg-dev file               # the Debian packages (CPack's dependency list) and their check
  lintian                     # the packages checked as Debian checks them
  groff-base man-db           # the section-3 pages rendered and indexed (groff, man, lexgrog, mandb)
  clang-14 libclang-rt-14-dev  # the fuzz targets (libFuzzer and clang's sanitizer runtimes)
  chromium chromium-driver python3-selenium  # the page's test in a headless browser
  nodejs                      # the page's test (axe-core) and lint stage (eslint), pinned in tests/cockpit/package-lock.json
  libmodbus-dev               # the link benchmark's Modbus RTU client, for comparison
  sqlite3                     # the history database's tests look into it
)

case $want in
  demo) packages=("${demo_packages[@]}") ;;
  console) packages=("${demo_packages[@]}" "${console_packages[@]}") ;;
  all) packages=("${demo_packages[@]}" "${console_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: scripts/setup.sh [demo | console | all]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
# npm comes with some builds of nodejs and is Debian's package npm beside Debian's own.
[[ $want != all ]] || command -v npm >/dev/null || missing+=(npm)

if ((${#missing[@]})); then
  echo "setup ($want): ${#missing[@]} packages missing: ${missing[*]}"
  as_root=()
  [[ $(id -u) -eq 0 ]] || as_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  # apt's own reckoning of the download and the disk space, with what they pull in.
  "${as_root[@]}" apt-get install --assume-no --no-install-recommends "${missing[@]}" 2>/dev/null |
    sed -n -e 's/^[0-9]* upgraded, \([0-9]*\) newly installed.*/setup: \1 packages to install with what they need/p' \
      -e 's/^Need to get/setup: to fetch/p' -e 's/^After this operation, /setup: /p' || true
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests and the demo run a console of their own on 127.0.0.1 for as long as they
# need it. Installed here, the console's own socket would serve this machine on port 9090
# to the network from the next boot on: it is left disabled, as before the install.
if [[ " ${missing[*]:-} " == *" cockpit-ws "* ]]; then
  "${as_root[@]}" systemctl disable cockpit.socket >/dev/null 2>&1 || true
  "${as_root[@]}" systemctl stop cockpit.socket >/dev/null 2>&1 || true
fi
# The publisher's tests start brokers of their own on 127.0.0.1; the broker the package
# starts and enables for every boot is stopped and left disabled.
if [[ " ${missing[*]:-} " == *" mosquitto "* ]]; then
  "${as_root[@]}" systemctl disable --now mosquitto.service >/dev/null 2>&1 || true
fi
