#!/usr/bin/env bash
# Installs the packages, builds the system in Release (programs and benchmarks) and runs
# its main job: the furthest-built piece of the system (see README.md, "Running").
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEMTIC_BUILD_TESTS=OFF -DVEMTIC_BUILD_BENCHMARKS=ON
cmake --build "$build" -j "$(nproc)"

# The main job: the benchmarks of the base library, each against its reference.
for b in "$build"/benchmarks/*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done
