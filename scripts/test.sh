#!/usr/bin/env bash
# Sets up the machine, then runs the chosen stages (all by default) in their order: the
# include and format checks; the page's JavaScript lint; a plain optimised build and its tests; the Debian packages
# and their checks; a build under AddressSanitizer with UndefinedBehaviorSanitizer and its
# tests; one under ThreadSanitizer and its tests; then every fuzz target for a short while
# (scripts/fuzz.sh).
#   scripts/test.sh [STAGE | TREE ...]    TREE (plain, asan-ubsan, tsan): its build and tests
#   scripts/test.sh --list                the stages, in the order they run
# A tests stage runs the tree as it was last built unless its build stage is chosen too;
# the packages stage packs the plain tree.
# Build trees go to build-test-*/ and build-fuzz/ next to this script's project.
# The utility's GUI tests run in the first two trees: Debian's Qt is not built for
# ThreadSanitizer, which then reports races inside Qt's own thread pool.
#
# The tests spend nearly all their time waiting on timers and the simulated line, so
# each tree's tests run while the next tree builds (or the fuzzer runs) when both stages
# are chosen; the build's output is shown when it is done. Every test has its own
# simulated board and scratch directory, so they run side by side, more of them at once
# than there are cores; those that time the line (the link's, the simulator's, the
# daemon's suites and the tool's failures) take one lock, wall_clock, in turn. The sanitizer trees leave out the tests whose programs the
# sanitizers have nothing to find in (PLAIN_ONLY in their registration).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# The stages, in the order they run: name, then what it does.
stages=(
  includes "each front end only its own headers, the library's public one and what it is allowed"
  format "the tree's C and C++ sources against .clang-format"
  lint "the web console page's JavaScript (eslint)"
  plain-build "the plain tree: configure and build"
  plain-tests "the plain tree's tests"
  packages "build, lintian, unpack into a scratch root, build and run the example against them; the metrics unit through node exporter; install, enable and purge in a scratch root"
  asan-ubsan-build "the AddressSanitizer and UndefinedBehaviorSanitizer tree: configure and build"
  asan-ubsan-tests "the asan-ubsan tree's tests"
  tsan-build "the ThreadSanitizer tree: configure and build"
  tsan-tests "the tsan tree's tests"
  fuzz "every fuzz target for a short while"
)
# The stage that runs in the background beside a stage, when both are chosen: it begins
# as that stage begins and is waited for in its own turn.
declare -A beside=([plain-tests]=asan-ubsan-build [asan-ubsan-tests]=tsan-build [tsan-tests]=fuzz)

declare -A known=() chosen=()
order=()
for ((i = 0; i < ${#stages[@]}; i += 2)); do
  order+=("${stages[i]}")
  known[${stages[i]}]=${stages[i + 1]}
done

usage() { echo "usage: scripts/test.sh [--list] [STAGE | plain | asan-ubsan | tsan ...]"; }
if [[ ${1:-} == --list ]]; then
  for name in "${order[@]}"; do printf '%-17s %s\n' "$name" "${known[$name]}"; done
  exit 0
fi
if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  usage
  exit 0
fi
(($#)) || set -- "${order[@]}"
for name; do
  case $name in
    plain | asan-ubsan | tsan) chosen[$name-build]=1 chosen[$name-tests]=1 ;;
    *)
      if [[ -z ${known[$name]:-} ]]; then
        echo "test.sh: no stage $name (--list names them)" >&2
        usage >&2
        exit 2
      fi
      chosen[$name]=1
      ;;
  esac
done

"$root/scripts/setup.sh"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
export QT_QPA_PLATFORM=offscreen
fuzz_seconds=20  # per target

started=$SECONDS
say() { echo "=== $* ($((SECONDS - started)) s)"; }

# Each tree is a preset of CMakePresets.json (warnings are errors in all of them), built
# in build-test-<preset>/. Line tables are all a failure's backtrace needs. The plain tree
# is a Release build, so that the build type packagers use is built and tested here. The
# sanitizer builds are not optimised: their instrumented code then compiles in half the
# time, and their tests spend their time waiting on the line and on timers, not computing.
# A build in the background leaves half the cores to the tests it runs beside, whose
# windows, browser and timers would otherwise wait behind the compilers.
build() {
  local preset=$1 jobs=()
  [[ -z ${in_background:-} ]] || jobs=(-j "$((($(nproc) + 1) / 2))")
  (cd "$root" && cmake --preset "$preset" >/dev/null)
  ninja -C "$root/build-test-$preset" "${jobs[@]}"
}

run_tests() {
  ctest --test-dir "$root/build-test-$1" --output-on-failure --timeout 600 --parallel "$(($(nproc) + 1))"
}

stage_includes() { "$root/scripts/check_includes.py"; }
# Every C and C++ source of the tree follows .clang-format.
stage_format() {
  (cd "$root" &&
    find protocol serial_port library board_vocabulary board_report simulator daemon cli agent history publish utility measure examples bench fuzz tests \
      -name '*.c' -o -name '*.cpp' -o -name '*.h' | sort |
    xargs clang-format --dry-run --Werror)
}
stage_lint() { "$root/tests/cockpit/lint_page.sh"; }
# The plain build is the packages' build too: Release, with Debian's flags and hardening
# (dpkg-buildflags).
stage_plain-build() { build plain; }
stage_plain-tests() { run_tests plain; }
stage_packages() {
  "$root/scripts/package.sh" "$root/build-test-plain"
  "$root/packaging/check_packages.sh" "$root/build-test-plain/packages"
  "$root/packaging/check_metrics_unit.sh" "$root/build-test-plain/packages"
  "$root/packaging/check_maintainer_scripts.sh" "$root/build-test-plain/packages"
}
stage_asan-ubsan-build() { build asan-ubsan; }
stage_asan-ubsan-tests() { run_tests asan-ubsan; }
stage_tsan-build() { build tsan; }
stage_tsan-tests() { run_tests tsan; }
stage_fuzz() { "$root/scripts/fuzz.sh" "$fuzz_seconds"; }

# The background stage runs in a process group of its own (so that a failure elsewhere
# stops it whole), its output kept in a log. It keeps the normal priority: a lowered one
# starves it whenever anything else runs on the machine.
set -m
background="" background_stage="" background_log=""
trap '[[ -n $background ]] && kill -- "-$background" 2>/dev/null; true' EXIT
start_background() {
  background_stage=$1
  background_log=$root/build-test-logs/$1.log
  mkdir -p "$(dirname "$background_log")"
  say "$1: ${known[$1]} (begun in the background)"
  in_background=1 "stage_$1" >"$background_log" 2>&1 &
  background=$!
}
# Waits for the background stage and shows its log.
finish_background() {
  local status=0
  wait "$background" || status=$?
  background=""
  cat "$background_log"
  if ((status)); then
    echo "=== $background_stage failed"
    exit 1
  fi
  say "$background_stage: done"
}

ran=()
for name in "${order[@]}"; do
  [[ -n ${chosen[$name]:-} ]] || continue
  ran+=("$name")
  if [[ $name == "$background_stage" ]]; then
    finish_background
    continue
  fi
  partner=${beside[$name]:-}
  if [[ -n $partner && -n ${chosen[$partner]:-} ]]; then
    start_background "$partner"
  fi
  say "$name: ${known[$name]}"
  "stage_$name"
done
say "passed: ${ran[*]}"
