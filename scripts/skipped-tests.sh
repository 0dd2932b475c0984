#!/usr/bin/env bash
# Lists the tests of the last ctest run in a build folder that skipped themselves, each with
# the reason it gave (GoogleTest's GTEST_SKIP message).
#   scripts/skipped-tests.sh <build folder>
set -euo pipefail
log="${1:?build folder}/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
  / Skipped$/ { getline reason; next }
  /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
    lines[++count] = "  " $4 ": " (reason == "" ? "(no reason given)" : reason)
    reason = ""
  }
  END {
    printf "skipped tests: %d\n", count
    for (i = 1; i <= count; i++) print lines[i]
  }
' "$log"
