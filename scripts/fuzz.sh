#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in their own build folder (build-fuzz/, or
# CORVENDI_FUZZ_BUILD) and runs each for SECONDS (default 60), one after the other.
#   scripts/fuzz.sh [SECONDS]          all targets
#   CORVENDI_FUZZ_TARGETS="count_reader_fuzzer" scripts/fuzz.sh 30    only some
# Exits non-zero when any target finds a crash, a leak, a time-out, an out-of-memory or a failed
# property, and names the file that reproduces it: run the target on that file to see it again.
# The corpus each run grows is kept under the build folder; the committed seeds stay as they are.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS]" >&2
  exit 2
fi

CORVENDI_PACKAGES+=("${CORVENDI_FUZZ_PACKAGES[@]}")
install_missing_packages

fuzz_build="${CORVENDI_FUZZ_BUILD:-$CORVENDI_ROOT/build-fuzz}"
fuzz_dir="$CORVENDI_ROOT/fuzz"
jobs="$(nproc 2>/dev/null || echo 2)"

# Only this folder uses clang; the normal build and its compiler stay as they are.
CC=clang CXX=clang++ cmake -S "$CORVENDI_ROOT" -B "$fuzz_build" \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVENDI_FUZZ=ON \
  -DCORVENDI_BUILD_TESTS=OFF -DCORVENDI_BUILD_BENCH=OFF >/dev/null
cmake --build "$fuzz_build" -j "$jobs" --target corvendi_fuzzers

# The targets, as listed in fuzz/CMakeLists.txt.
read -r -a targets <<<"${CORVENDI_FUZZ_TARGETS:-$(sed -n '/^set(CORVENDI_FUZZERS/,/^)/p' \
  "$fuzz_dir/CMakeLists.txt" | grep -v -e '^set(' -e '^)' | tr -s ' \n' ' ')}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

failed=()
summary=()
for target in "${targets[@]}"; do
  run_dir="$fuzz_build/fuzz-runs/$target"
  mkdir -p "$run_dir/corpus" "$run_dir/findings"
  args=(
    "-max_total_time=$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
    "-artifact_prefix=$run_dir/findings/"
  )
  [ -f "$fuzz_dir/$target.dict" ] && args+=("-dict=$fuzz_dir/$target.dict")
  [ -f "$fuzz_dir/$target.options" ] && read -r -a extra <"$fuzz_dir/$target.options" && args+=("${extra[@]}")
  seeds=()
  [ -d "$fuzz_dir/corpus/$target" ] && seeds+=("$fuzz_dir/corpus/$target")

  echo "== $target: ${seconds}s"
  log="$run_dir/last-run.log"
  status=0
  (cd "$run_dir" && "$fuzz_build/bin/$target" "${args[@]}" "$run_dir/corpus" "${seeds[@]}") \
    >"$log" 2>&1 || status=$?
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)"
  if [ "$status" -ne 0 ]; then
    failed+=("$target")
    reproducer="$(grep -o "Test unit written to [^ ]*" "$log" | tail -1 | sed 's/Test unit written to //' || true)"
    echo "   FAILED (exit $status) after ${runs:-?} runs; log: $log"
    grep -m 5 -E 'ERROR:|Property failed|runtime error|SUMMARY' "$log" | sed 's/^/   /' || true
    echo "   reproduce: $fuzz_build/bin/$target ${reproducer:-<see log>}"
    summary+=("$target: FAILED after ${runs:-?} runs, reproducer ${reproducer:-<see log>}")
  else
    echo "   ok: ${runs:-?} runs"
    summary+=("$target: ${runs:-?} runs, no finding")
  fi
done

echo "== Summary (${seconds}s per target)"
printf '   %s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "Findings in: ${failed[*]}" >&2
  exit 1
fi
