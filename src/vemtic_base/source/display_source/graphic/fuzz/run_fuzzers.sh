#!/usr/bin/env bash
# Builds the BMP, PCX and FNT reader fuzz targets with clang and libFuzzer (ASan/UBSan) and
# runs each for a few seconds over a copy of its seed corpus.
# usage: run_fuzzers.sh [seconds per target, default 10]
set -euo pipefail
seconds=${1:-10}
here=$(cd "$(dirname "$0")" && pwd)
root=$(git -C "$here" rev-parse --show-toplevel)
build=$root/build/fuzz
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DVEMTIC_SANITIZE=ON -DVEMTIC_FUZZ=ON -DVEMTIC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 4 --target bmp_reader_fuzzer pcx_reader_fuzzer fnt_reader_fuzzer
binary_dir=$build/src/vemtic_base/source/display_source/graphic
status=0
for kind in bmp pcx fnt; do
  corpus=$(mktemp -d)
  cp "$here/seeds/$kind/"* "$corpus/"
  echo "== ${kind}_reader_fuzzer: $seconds s"
  if ! (cd "$corpus" && ASAN_OPTIONS=detect_leaks=1 "$binary_dir/${kind}_reader_fuzzer" \
        -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 "$corpus"); then
    echo "== ${kind}_reader_fuzzer found a failure; the input is in $corpus"
    status=1
    continue
  fi
  rm -rf "$corpus"
done
exit $status
