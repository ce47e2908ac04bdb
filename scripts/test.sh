#!/usr/bin/env bash
# Installs what is missing, builds in build/ and runs every test through ctest.
# Extra arguments go to CMake, e.g. scripts/test.sh -DCORVENDI_SANITIZE=ON
#
# In CI (the variable CI set) a test that skips fails the run: outside CI a skip names what is
# missing, in CI nothing may be. The checks of unwritable files and folders skip as the
# superuser, whom permissions do not stop; run as root in CI, they run once more as the
# unprivileged user nobody, and their skips as root count only when that run passed them.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The test programs whose permission checks skip as root.
PERMISSION_TESTS=(results_file_test table_export_test file_dialog_folder_test)

install_missing_packages
ensure_test_locales
build_corvendi "$@"

export QT_QPA_PLATFORM=offscreen
cd "$CORVENDI_BUILD"

# The output ctest kept of one test's last run.
test_output() {
  awk -v name="$1" '
    $0 ~ "^[0-9]+/[0-9]+ Testing: " && $NF == name { on = 1 }
    on { print }
    on && index($0, "\"" name "\" end time") == 1 { exit }
  ' Testing/Temporary/LastTest.log
}

# True when every test that failed did so only because LeakSanitizer's own helper thread
# crashed while it stopped the program's threads for the leak check: a known, intermittent
# fault of the sanitizer, not a finding about the program. Any test case that failed, or any
# report of the sanitizers, makes it false.
only_sanitizer_tracer_crashes() {
  local failed=Testing/Temporary/LastTestsFailed.log name output
  [ -s "$failed" ] || return 1
  while IFS=: read -r _ name; do
    output="$(test_output "$name")"
    grep -q 'LeakSanitizer has encountered a fatal error' <<<"$output" || return 1
    if grep -Eq 'ERROR: (Address|Leak)Sanitizer|runtime error:|^FAIL!|\[  FAILED  \]' <<<"$output"; then
      return 1
    fi
  done <"$failed"
}

if ! ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"; then
  only_sanitizer_tracer_crashes || exit 1
  echo "LeakSanitizer's tracer crashed (not a finding); running those tests once more:"
  sed 's/^[0-9]*:/  /' Testing/Temporary/LastTestsFailed.log
  ctest --output-on-failure --rerun-failed
fi

[ -n "${CI:-}" ] || exit 0

# Names of the test cases that a log reports with the given GoogleTest and QtTest markers.
cases_marked() {
  local gtest_marker="$1" qttest_marker="$2" log="$3"
  {
    sed -n "s/^\[ *$gtest_marker *\] \([A-Za-z_][^ ]*\).*/\1/p" "$log"
    sed -n "s/^$qttest_marker *: \([A-Za-z_0-9]*::[A-Za-z_0-9]*([^)]*)\).*/\1/p" "$log"
  } | sort -u
}

skipped="$(cases_marked SKIPPED SKIP Testing/Temporary/LastTest.log)"

if [ "$(id -u)" -eq 0 ] && [ -n "$skipped" ]; then
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' EXIT
  chown nobody: "$scratch"
  mkdir -m 700 "$scratch/runtime" && chown nobody: "$scratch/runtime"
  for test in "${PERMISSION_TESTS[@]}"; do
    echo "As the unprivileged user nobody: $test"
    if ! setpriv --reuid=nobody --regid=nogroup --clear-groups \
      env HOME="$scratch" TMPDIR="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" \
      "$CORVENDI_BUILD/bin/$test" 2>&1 | tee -a "$scratch/unprivileged.log"; then
      echo "$test failed as an unprivileged user" >&2
      exit 1
    fi
  done
  passed="$(cases_marked OK PASS "$scratch/unprivileged.log")"
  skipped="$(comm -23 <(echo "$skipped") <(echo "$passed"))"
fi

if [ -n "$skipped" ]; then
  echo "Tests skipped in CI (why: $CORVENDI_BUILD/Testing/Temporary/LastTest.log):" >&2
  echo "$skipped" >&2
  exit 1
fi
