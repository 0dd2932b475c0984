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

# The clock service on two free loopback ports, a stub date first in its PATH (the machine's
# clock is never set): the Python peer pushes one SetTime and prints the TimeUpdate.
echo "== clockd: one SetTime from the Python peer"
clockd_stub=$(mktemp -d)
printf '#!/bin/sh\necho "stub date: $*" >> "%s/calls"\n' "$clockd_stub" > "$clockd_stub/date"
chmod +x "$clockd_stub/date"
read -r clockd_pub clockd_sub < <(/usr/bin/python3 -c 'import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')
PATH="$clockd_stub:$PATH" "$build/bin/clockd" "$clockd_pub" "$clockd_sub" &
clockd_pid=$!
/usr/bin/python3 clockd/tests/clockd_peer.py "$build/clockd/py" "$clockd_sub" "$clockd_pub" 1 "T12:5:9" || true
kill -TERM "$clockd_pid"
wait "$clockd_pid" || true
cat "$clockd_stub/calls" 2>/dev/null || true
rm -rf "$clockd_stub"

# The camera viewer on the fake camera: settings read from the shell, then the viewer under
# headless Mir with both overlays, its screen saved as camera.png (scripts/camera-demo.sh).
bash scripts/camera-demo.sh "$build" "${CAMERA_DIR:-$build/camera}"

# The main job: the benchmarks of the base library, each against its reference.
for b in "$build"/benchmarks/*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done
