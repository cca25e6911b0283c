#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test three times: a plain optimised
# build, one under AddressSanitizer with UndefinedBehaviorSanitizer, and one under
# ThreadSanitizer. Build trees go to build-test-*/ next to this script's project.
# The utility's GUI tests run in the first two: Debian's Qt is not built for
# ThreadSanitizer, which then reports races inside Qt's own thread pool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
export QT_QPA_PLATFORM=offscreen

# Line tables are all a failure's backtrace needs; full debug information and -O2 make
# the sanitizer builds several times slower to compile, and the sanitizers' own advice is -O1.
run() {
  local name=$1 optimise=$2; shift 2
  local dir="$root/build-test-$name"
  local flags="$optimise -g1 -DNDEBUG"
  echo "=== $name: configure and build"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" "$@" >/dev/null
  ninja -C "$dir"
  echo "=== $name: test"
  ctest --test-dir "$dir" --output-on-failure --timeout 600
}

# The utility's sources follow .clang-format; the rest of the tree predates it and is
# not checked, so that formatting it stays a change of its own.
echo "=== format: the utility's sources against .clang-format"
(cd "$root" && { find utility tests/utility -name '*.cpp' -o -name '*.h'; ls bench/utility_*.cpp; } |
  xargs clang-format --dry-run --Werror)

run plain -O2
echo "=== packages: build, unpack into a scratch root, build and run the example against them"
"$root/scripts/package.sh" "$root/build-test-plain"
"$root/packaging/check_packages.sh" "$root/build-test-plain/packages"
run asan-ubsan -O1 -DMORVANE_SANITIZE=address,undefined
run tsan -O1 -DMORVANE_SANITIZE=thread -DMORVANE_BUILD_UTILITY=OFF
echo "=== all tests passed (plain, asan-ubsan, tsan)"
