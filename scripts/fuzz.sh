#!/usr/bin/env bash
# Builds every libFuzzer target of the tree (CMake option VEMTIC_FUZZ, clang-14 with
# ASan/UBSan; a build of its own in FUZZ_BUILD_DIR, or with FUZZ_CONFIGURE=0 a build that has
# VEMTIC_FUZZ on already, such as the test command's) and runs each for a few seconds over its
# seed corpus (the folder the target's vemtic_add_fuzzer names). Exit status 1 when a target
# found a failure or has no seeds.
#   scripts/fuzz.sh [seconds per target, default 5]
set -euo pipefail
seconds=${1:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${FUZZ_BUILD_DIR:-$root/build/fuzz}")

# FUZZ_CONFIGURE=0: the folder is a build with VEMTIC_FUZZ on already (the test command's own).
if [ "${FUZZ_CONFIGURE:-1}" != 0 ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DVEMTIC_SANITIZE=ON -DVEMTIC_FUZZ=ON -DVEMTIC_BUILD_TESTS=OFF \
    -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only >/dev/null
elif ! grep -q '^VEMTIC_FUZZ:BOOL=ON$' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "fuzz: $build is not a build with VEMTIC_FUZZ=ON"
  exit 1
fi
mapfile -t targets < <(ninja -C "$build" -t targets all | sed -n 's/^\([A-Za-z0-9_]*_fuzzer\): phony$/\1/p' | grep -v "^cmake_" | sort -u)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets"
  exit 0
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# The targets run side by side, one a core (FUZZ_JOBS): each is single-threaded. Each one's
# lines are printed together when it ends, in the order of the targets.
jobs=${FUZZ_JOBS:-$(nproc)}
results=$(mktemp -d)
run_one() {
  local target=$1 binary seeds corpus
  binary=$(find "$build" -type f -name "$target" -perm -u+x | head -n 1)
  if [ -z "$binary" ]; then
    echo "fuzz: $target was not built"
    echo failed > "$results/$target.result"
    return 0
  fi
  # Every target names its seed folder in the build (vemtic_add_fuzzer): a target without
  # seeds would fuzz from nothing and is a failure of its own.
  seeds=$(cat "$build/fuzz_seeds/$target" 2>/dev/null || true)
  if [ -z "$seeds" ] || [ -z "$(ls -A "$seeds" 2>/dev/null)" ]; then
    echo "fuzz: $target has no seed folder"
    echo failed > "$results/$target.result"
    return 0
  fi
  corpus=$(mktemp -d)
  cp -r "$seeds/." "$corpus/"
  echo "== $target: $seconds s"
  if (cd "$corpus" && ASAN_OPTIONS=detect_leaks=1 "$binary" -max_total_time="$seconds" \
        -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 "$corpus" > "$corpus.log" 2>&1); then
    echo passed > "$results/$target.result"
    rm -rf "$corpus" "$corpus.log"
  else
    echo "== $target found a failure; input and log kept in $corpus and $corpus.log"
    tail -n 30 "$corpus.log"
    echo failed > "$results/$target.result"
  fi
}

running=0
for target in "${targets[@]}"; do
  run_one "$target" > "$results/$target.text" 2>&1 &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
passed=0
failed=0
for target in "${targets[@]}"; do
  cat "$results/$target.text"
  if [ "$(cat "$results/$target.result" 2>/dev/null)" = passed ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    status=1
  fi
done
rm -rf "$results"
echo "fuzz targets: $passed clean, $failed with failures"
exit $status
