#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test three times: a plain optimised
# build, one under AddressSanitizer with UndefinedBehaviorSanitizer, and one under
# ThreadSanitizer; then runs every fuzz target for a short while (scripts/fuzz.sh).
# Build trees go to build-test-*/ and build-fuzz/ next to this script's project.
# The utility's GUI tests run in the first two: Debian's Qt is not built for
# ThreadSanitizer, which then reports races inside Qt's own thread pool.
#
# The tests spend nearly all their time waiting on timers and the simulated line, so
# each tree's tests run while the next tree builds; the build's output is shown when it
# is done. Tests that measure the wall clock never run beside each other (their
# RESOURCE_LOCK), the others run two or more at a time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
export QT_QPA_PLATFORM=offscreen
fuzz_seconds=20  # per target

started=$SECONDS
stage() { echo "=== $* ($((SECONDS - started)) s)"; }

# Each tree is a preset of CMakePresets.json (warnings are errors in all of them), built
# in build-test-<preset>/. Line tables are all a failure's backtrace needs. The plain tree
# is a Release build, so that the build type packagers use is built and tested here. The
# sanitizer builds are not optimised: their instrumented code then compiles in half the
# time, and their tests spend their time waiting on the line and on timers, not computing.
build() {
  local preset=$1
  (cd "$root" && cmake --preset "$preset" >/dev/null)
  ninja -C "$root/build-test-$preset"
}

run_tests() {
  stage "$1: test"
  ctest --test-dir "$root/build-test-$1" --output-on-failure --timeout 600 --parallel "$(($(nproc) + 1))"
}

# Runs one step in the background, in a process group of its own (so that a failure
# elsewhere stops it whole), its output kept in a log. It keeps the normal priority: a
# lowered one starves it whenever anything else runs on the machine.
set -m
background=""
trap '[[ -n $background ]] && kill -- "-$background" 2>/dev/null; true' EXIT
in_background() {
  local log=$1; shift
  mkdir -p "$(dirname "$log")"
  "$@" >"$log" 2>&1 &
  background=$!
}
# Waits for the background step and shows its log.
finish_background() {
  local what=$1 log=$2 status=0
  wait "$background" || status=$?
  background=""
  cat "$log"
  if ((status)); then
    echo "=== $what failed"
    exit 1
  fi
  stage "$what: done"
}

stage "includes: each front end only its own headers, the library's public one and what it is allowed"
"$root/scripts/check_includes.py"

# Every C and C++ source of the tree follows .clang-format.
stage "format: the tree's C and C++ sources against .clang-format"
(cd "$root" &&
  find library board_vocabulary board_report simulator daemon cli agent history publish utility measure examples bench \
    fuzz tests \
    -name '*.c' -o -name '*.cpp' -o -name '*.h' | sort |
  xargs clang-format --dry-run --Werror)

stage "plain: configure and build"
# The plain build is the packages' build too: Release, with Debian's flags and hardening
# (dpkg-buildflags).
build plain

in_background "$root/build-test-asan-ubsan/build.log" build asan-ubsan
run_tests plain
stage "packages: build, lintian, unpack into a scratch root, build and run the example against them; the metrics unit through node exporter; install, enable and purge in a scratch root"
"$root/scripts/package.sh" "$root/build-test-plain"
"$root/packaging/check_packages.sh" "$root/build-test-plain/packages"
"$root/packaging/check_metrics_unit.sh" "$root/build-test-plain/packages"
"$root/packaging/check_maintainer_scripts.sh" "$root/build-test-plain/packages"
stage "asan-ubsan: configure and build (begun beside the plain tests)"
finish_background "asan-ubsan: configure and build" "$root/build-test-asan-ubsan/build.log"

in_background "$root/build-test-tsan/build.log" build tsan
run_tests asan-ubsan
stage "tsan: configure and build (begun beside the asan-ubsan tests)"
finish_background "tsan: configure and build" "$root/build-test-tsan/build.log"

in_background "$root/build-fuzz/run.log" "$root/scripts/fuzz.sh" "$fuzz_seconds"
run_tests tsan
stage "fuzz: $fuzz_seconds s per target (begun beside the tsan tests)"
finish_background "fuzz" "$root/build-fuzz/run.log"
stage "all tests passed (plain, asan-ubsan, tsan, fuzz)"
