#!/usr/bin/env bash
# Builds the kit's Debian packages (libmorvane1, libmorvane-dev, morvane-udev, morvane,
# morvane-sim, morvaned, morvane-publish, cockpit-morvane, morvane-utility, python3-morvane) with CPack into
# BUILD_DIR/packages, installed under /usr.
#   scripts/package.sh [BUILD_DIR]
# BUILD_DIR defaults to build-package/ next to this script's project, configured for a
# release with Debian's build flags; an existing build tree (such as the test script's,
# configured with the same flags) is reused as it is built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-package}

options=(-DCMAKE_INSTALL_PREFIX=/usr -DMORVANE_BUILD_UTILITY=ON)
if [[ ! -f $build/CMakeCache.txt ]]; then
  "$root/scripts/setup.sh"
  options+=(-DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_TESTS=OFF -DMORVANE_BUILD_BENCH=OFF -DMORVANE_DEBIAN_BUILDFLAGS=ON)
fi
cmake -S "$root" -B "$build" -G Ninja "${options[@]}" >/dev/null
ninja -C "$build"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB)
ls "$build"/packages/*.deb
