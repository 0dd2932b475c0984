#!/usr/bin/env bash
# Lists the tests of the last ctest run in a build folder that skipped themselves, each with
# the reason it gave (GoogleTest's GTEST_SKIP message).
#   scripts/skipped-tests.sh <build folder>
# In CI (CI=true) a skip is a failure (exit status 1): a test that cannot run on the machine
# hides what it covers. Only the exceptions below may skip there; the list is printed with them.
set -euo pipefail
log="${1:?build folder}/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0

# Tests that may skip in CI, each a pattern of test names (an extended regular expression over
# the whole name) with why the machine may lack what they need.
allowed_tests=(
  'QueueTest\.CapacityIsCappedAtTenThousand'
  'ProgramStart\.(ConnectsToTheMasterInItsSubnetAndReconnectsAfterItsClose|ScriptedMasterSessionFromLoginToReset)'
)
allowed_reasons=(
  'a queue of 10,000 messages takes about 1 MB of queue memory, above the per-user limit (ulimit -q, 800 KiB by default) that only CAP_SYS_RESOURCE raises'
  'they need user and network namespaces, which some CI kernels refuse to users other than root'
)
# A build without the address sanitizer (the GCC Release build) has no leak check: the tests of
# the leak check's setting for programs that tests start skip there.
if ! grep -q '^VEMTIC_SANITIZE:BOOL=ON$' "${1}/CMakeCache.txt" 2>/dev/null; then
  allowed_tests+=('ForeignLibraries\..*')
  allowed_reasons+=('they test the leak check of the sanitizer build, which this build does not have')
fi

skips=$(awk '
  / Skipped$/ { getline reason; next }
  /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
    print $4 "\t" (reason == "" ? "(no reason given)" : reason)
    reason = ""
  }
' "$log")

count=0
refused=0
lines=()
while IFS=$'\t' read -r name reason; do
  [ -n "$name" ] || continue
  count=$((count + 1))
  mark=""
  if [ "${CI:-}" = true ]; then
    mark=" [not allowed in CI]"
    for i in "${!allowed_tests[@]}"; do
      if [[ "$name" =~ ^(${allowed_tests[$i]})$ ]]; then mark=" [allowed in CI]"; break; fi
    done
    [ "$mark" = " [not allowed in CI]" ] && refused=$((refused + 1))
  fi
  lines+=("  $name: $reason$mark")
done <<< "$skips"

echo "skipped tests: $count"
for line in "${lines[@]+"${lines[@]}"}"; do echo "$line"; done
if [ "${CI:-}" = true ]; then
  echo "tests allowed to skip in CI:"
  for i in "${!allowed_tests[@]}"; do echo "  ${allowed_tests[$i]}: ${allowed_reasons[$i]}"; done
  if [ "$refused" -gt 0 ]; then
    echo "$refused test(s) skipped in CI without being allowed to (see above)"
    exit 1
  fi
fi
