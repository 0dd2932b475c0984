#!/usr/bin/env bash
# Installs the packages, builds the system in Release (programs and benchmarks) and runs
# its main job: the furthest-built piece of the system (see README.md, "Running").
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEMTIC_BUILD_TESTS=OFF -DVEMTIC_BUILD_BENCHMARKS=ON
cmake --build "$build" -j "$(nproc)"

# The engine interface as a host uses it: the example project compiled and run on the cairo
# frame buffer, every frame it hands over saved as a PNG file.
frames=${FRAMES_DIR:-$build/frames}
echo "== vemtic_host_demo: frames of the example project in $frames"
"$build/bin/vemtic_host_demo" src/vemtic_base/source/display_source/vemtic_source/demo/example_project "$frames"

# The main job: the benchmarks of the base library, each against its reference.
for b in "$build"/benchmarks/*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done
