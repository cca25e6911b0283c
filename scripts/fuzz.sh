#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, ASan, UBSan; the fuzz preset) and runs every
# one of them for SECONDS, as many at once as the machine has cores (FUZZ_JOBS to
# change that), then prints each target's executions, coverage and findings.
#   scripts/fuzz.sh SECONDS
# Each run starts from the target's seeds (fuzz/corpus/NAME/), its kept regression
# inputs (fuzz/regressions/NAME/, when there are any) and what earlier runs in this
# build tree found (build-fuzz/corpus/NAME/, where new inputs go). A finding is written
# to build-fuzz/findings/NAME/ and makes the script fail; copy it to
# fuzz/regressions/NAME/ once fixed, so that every later run tries it first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:?usage: scripts/fuzz.sh SECONDS}
jobs=${FUZZ_JOBS:-$(nproc)}
build=$root/build-fuzz
"$root/scripts/setup.sh"

(cd "$root" && cmake --preset fuzz >/dev/null)  # clang, MORVANE_BUILD_FUZZ, into $build
ninja -C "$build" fuzz_targets
mapfile -t targets < "$build/fuzz/targets.txt"

run() {
  local name=$1 inputs=("$root/fuzz/corpus/$1")
  [[ -d $root/fuzz/regressions/$name ]] && inputs+=("$root/fuzz/regressions/$name")
  rm -rf "$build/findings/$name"
  mkdir -p "$build/corpus/$name" "$build/findings/$name"
  "$build/fuzz/$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name/" "$build/corpus/$name" "${inputs[@]}" >"$build/$name.log" 2>&1 || true
}

echo "=== fuzz: ${#targets[@]} targets, $seconds s each, $jobs at a time"
for name in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n; done
  run "$name" &
done
wait

failed=0
printf '%-16s %12s %9s %9s %9s %7s %8s\n' target executions exec/s coverage features corpus findings
for name in "${targets[@]}"; do
  log=$build/$name.log
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  # The last status line holds the final coverage (cov), features (ft) and corpus size.
  status=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1 || true)
  field() { sed -n "s/.* $1: \([0-9]*\).*/\1/p" <<<"$status"; }
  findings=$(find "$build/findings/$name" -type f | wc -l)
  printf '%-16s %12s %9s %9s %9s %7s %8s\n' "$name" "${executions:-?}" \
    "$((${executions:-0} / seconds))" "$(field cov)" "$(field ft)" "$(field corp)" "$findings"
  if ((findings > 0)) || [[ -z $executions ]]; then failed=1; fi
done

if ((failed)); then
  for name in "${targets[@]}"; do
    if [[ -n $(find "$build/findings/$name" -type f) ]] || ! grep -q '^stat::number_of_executed_units' "$build/$name.log"; then
      echo "=== fuzz: $name failed; the end of $build/$name.log:"
      tail -n 40 "$build/$name.log"
      find "$build/findings/$name" -type f
    fi
  done
  exit 1
fi
echo "=== fuzz: no findings"
