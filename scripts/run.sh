#!/usr/bin/env bash
# Installs the packages, sets up what the system needs on this machine (as the display's image
# does on the device), builds the system in Release (programs and benchmarks) and runs it: the
# controller scenario, the main program's demo, the services, the camera demos and every
# benchmark against its reference (see README.md, "Running").
#
# Every step is bounded in time and ends by itself, with its reason, when a peer or a queue is
# missing. The summary at the end lists each step with its result, its time and the files it
# wrote; the script ends with status 1 when a step failed.
#
#   BUILD_DIR      build tree (build/release)
#   BUILD_JOBS     parallel compile jobs (the number of CPUs)
#   RUN_DIR        where the steps write their files (<build>/run)
#   STEP_SECONDS   time limit of one benchmark (600); the demos have limits of their own
#   SCENARIO_MINUTES simulated minutes of the controller scenario (10)
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/.."
. scripts/common.sh

# ---- the steps (each runs as `run.sh --step <function> ...`) ------------------------------
free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The controller module through a simulated working shift on the host run-time: its summary
# (the trace and the engine line's captures go to the step's folder).
scenario() {
  "$build/bin/ctlmodule_scenario" --minutes "${SCENARIO_MINUTES:-10}" --out "$STEP_OUT"
}

# The clock service on two free loopback ports, a stub date first in its PATH (the machine's
# clock is never set): the Python peer pushes one SetTime and prints the TimeUpdate.
clockd_step() {
  local stub="$STEP_OUT/stub" pub sub pid status=0 updates
  mkdir -p "$stub"
  printf '#!/bin/sh\necho "stub date: $*" >> "%s/calls"\n' "$STEP_OUT" > "$stub/date"
  chmod +x "$stub/date"
  pub=$(free_port)
  sub=$(free_port)
  PATH="$stub:$PATH" "$build/bin/clockd" "$pub" "$sub" &
  pid=$!
  updates=$(/usr/bin/python3 clockd/tests/clockd_peer.py "$build/clockd/py" "$sub" "$pub" 1 "T12:5:9") || status=$?
  echo "$updates"
  kill -TERM "$pid" 2>/dev/null || echo "clockd had ended already"
  wait "$pid" || status=$?
  if [ -e "$STEP_OUT/calls" ]; then cat "$STEP_OUT/calls"; fi
  rm -rf "$stub"
  if ! grep -q "^TimeUpdate" <<< "$updates"; then
    echo "clockd: no TimeUpdate from the service"
    [ "$status" -ne 0 ] || status=1
  fi
  return "$status"
}

# The configuration service in a temporary root: an EEPROM of a 1280 x 800 display (article
# "91000006"), cameras on 127.0.0.7x, logging stubs first in PATH for the system commands.
# start_panelcfg <root> sets pc_pid and pc_port once its ready flag is there, or says why not.
make_panelcfg_root() {
  local root=$1 cmd
  mkdir -p "$root/var/log/panelcfg" "$root/tmp" "$root/etc/korvalde" "$root/usr/bin" \
    "$root/sys/bus/i2c/devices/2-0050" "$root/stubs" "$root/sys/class/backlight/backlight" "$root/etc/network"
  printf 'auto eth0\niface eth0 inet static\n    address 192.168.2.130\n    netmask 255.255.255.0\n    gateway 192.168.2.1\n' \
    > "$root/etc/network/interfaces"
  for cmd in amixer can1_on can1_off can2_on can2_off bluetooth_on bluetooth_off fw_setenv ifup ifdown reboot; do
    printf '#!/bin/sh\necho "stub %s: $*" >> "%s/stub_calls"\n' "$cmd" "$root" > "$root/stubs/$cmd"
    chmod +x "$root/stubs/$cmd"
  done
  echo png > "$root/usr/bin/psplash-800x480_horsk_landscape"
  echo png > "$root/usr/bin/psplash-default"
  /usr/bin/python3 - "$root" <<'PY'
import sys
root = sys.argv[1]
text = ("[HardwareInformation]\nAC=91000006\nSN=1234567\nSPF=002\nMAC=00A0B1C2D3E4\nSCREEN_RES=1280x800\n"
        "SCREEN_TYPE=IPS10\n[FactoryInformation]\nREV=B\nEOFEOF\n")
with open(root + "/sys/bus/i2c/devices/2-0050/eeprom", "wb") as f:
    f.write(b"\0" * 16384 + b"STARTOFINI\n\n" + text.encode())
cams = ", ".join(
    f'"cam{n}": {{"cam_num": "{n}", "cam_type": "qtx_camera3", "ip_address": "127.0.0.7{n}", '
    f'"udp_port": "5326{n}", "tcp_port": "53252", "keep_alive_port": "5316{n}", "loglevel": "ERROR", '
    f'"logfile": "/var/log/camhub/qtx_camera{n}", "sa_brightness": "50", "sa_cam_on": "true", '
    f'"sa_flip": "false", "sa_mirror": "false"}}' for n in (1, 2))
with open(root + "/etc/korvalde/camera_config.json", "w") as f:
    f.write('{"camera_configs": {' + cams + '}, "screen_width": "800", "screen_height": "480", "is_portrait": "false"}\n')
PY
}
panelcfg_env() {
  VEMTIC_ROOT="$1" VEMTIC_PORT_62110="$pc_port" VEMTIC_QUEUE_PREFIX="$pc_prefix" PATH="$1/stubs:$PATH" "${@:2}"
}
start_panelcfg() {
  local root=$1
  pc_port=$(free_port)
  pc_prefix="run$$_panelcfg_"
  # Started directly (not through a function) so that $! is the service itself.
  VEMTIC_ROOT="$root" VEMTIC_PORT_62110="$pc_port" VEMTIC_QUEUE_PREFIX="$pc_prefix" PATH="$root/stubs:$PATH" \
    "$build/bin/panelcfg" &
  pc_pid=$!
  for _ in $(seq 200); do
    [ -e "$root/tmp/panelcfg_is_ready" ] && return 0
    kill -0 "$pc_pid" 2>/dev/null || break
    sleep 0.05
  done
  local status=0
  if kill -0 "$pc_pid" 2>/dev/null; then
    echo "panelcfg: not ready after 10 s"
    kill -TERM "$pc_pid"
  fi
  wait "$pc_pid" || status=$?
  echo "panelcfg ended with status $status before it was ready (its reason is above)"
  pc_pid=
  return 1
}
# Ends panelcfg and removes its message queue (this run stands in for the message store).
stop_panelcfg() {
  local status=0
  kill -TERM "$pc_pid" 2>/dev/null || echo "panelcfg had ended already"
  wait "$pc_pid" || status=$?
  echo "panelcfg exit status: $status"
  remove_queues "$pc_prefix"
  return "$status"
}

panelcfg_step() {
  local root="$STEP_OUT/root" status=0 replies
  make_panelcfg_root "$root"
  start_panelcfg "$root" || return 1
  replies=$(panelcfg_env "$root" /usr/bin/python3 panelcfg/tests/panelcfg_peer.py \
    "$build/src/vemtic_base/source/panelcfg_interface/py" "$pc_port" \
    RequestSystemHwInfo: RequestUserConfig: RequestNetworkConfig: RequestActiveCameraNumbers: \
    RequestCameraAppConfig:camera_num=2 RequestUserData: \
    SetUserConfig:brightness=40,volume=50,width=1280,height=800,display_role=4 SetRunLevelMode:run_level=2 \
    RequestUserConfig: RequestNetworkConfig:) || status=$?
  echo "$replies"
  if grep -qv "^OK" <<< "$replies"; then
    echo "panelcfg: a call was not answered (above)"
    status=1
  fi
  stop_panelcfg || status=$?
  # What the service changed in its root (a file it did not write is named so).
  /usr/bin/python3 - "$root" <<'PY' || status=$?
import json, os, sys
root = sys.argv[1]
def text(path):
    try:
        with open(root + path) as f:
            return f.read()
    except OSError as e:
        return "missing (%s)" % e.strerror
link = root + "/usr/bin/psplash"
print("splash link:", os.readlink(link)[len(root):] if os.path.islink(link) else "missing")
print("/etc/rotation:", text("/etc/rotation").strip())
print("recorded commands:\n" + text("/stub_calls").rstrip())
print("backlight:", text("/sys/class/backlight/backlight/brightness").strip())
print("\n".join("interfaces: " + l.strip() for l in text("/etc/network/interfaces").splitlines() if "address" in l))
for name in ("camera_config.json", "system_configuration.json", "legacy_vemtic_app.json"):
    try:
        values = json.loads(text("/etc/korvalde/" + name))
    except ValueError:
        print(name + ":", text("/etc/korvalde/" + name)[:80])
        continue
    shown = {}
    def walk(node):
        if isinstance(node, dict):
            for k, v in node.items():
                if k in ("screen_width", "screen_height", "brightness", "display_role", "width", "height"):
                    shown[k] = v
                walk(v)
    walk(values)
    print(name + ":", shown)
PY
  rm -rf "$root"
  return "$status"
}

# panelcfg_gui on its own X server against panelcfg: every page, the keyboard and the user
# data window, each saved as a screenshot.
panelcfg_gui_step() {
  local root="$STEP_OUT/root" status=0
  make_panelcfg_root "$root"
  mkdir -p "$root/opt/korvalde/panelcfg_gui"
  cp panelcfg_gui/ui/*.glade panelcfg_gui/ui/*.css "$root/opt/korvalde/panelcfg_gui/"
  start_panelcfg "$root" || return 1
  panelcfg_env "$root" /usr/bin/python3 panelcfg_gui/tests/gui_driver.py --program "$build/bin/panelcfg_gui" \
    --screens "$STEP_OUT" --name panelcfg_gui --out "$root/gui_report.json" --timeout 90 \
    --step page:panelcfg_tab=1 --step shot:display --step page:panelcfg_tab=2 --step shot:cameras \
    --step page:panelcfg_tab=3 --step shot:software --step page:software_tab=1 --step shot:versions \
    --step page:software_tab=2 --step shot:licences --step page:panelcfg_tab=0 \
    --step press:ip_address_btn --step shot:keyboard --step press:btn_keyboard_cancel \
    --step press:btn_user_data --step shot:user_data --step press:btn_user_data_ok || status=$?
  # The report says whether every step found its widget and the program ended with 0.
  /usr/bin/python3 - "$root/gui_report.json" <<'PY' || status=$?
import json, sys
report = json.load(open(sys.argv[1]))
steps = report["steps"]
faults = [f"{k}: {steps[k]}" for k in ("window", "error", "exit") if k in steps]
print("panelcfg_gui exit status:", report["exit_code"])
for fault in faults:
    print("panelcfg_gui:", fault)
sys.exit(0 if report["exit_code"] == 0 and not faults else 1)
PY
  stop_panelcfg || status=$?
  rm -rf "$root"
  return "$status"
}

# One benchmark: its results as JSON in the step's folder; a benchmark that skipped itself with
# an error (a missing peer or queue) fails the step with its reason.
benchmark_step() {
  local program=$1 status=0
  "$program" --benchmark_min_time=0.2 --benchmark_out="$STEP_OUT/$(basename "$program").json" \
    --benchmark_out_format=json || status=$?
  /usr/bin/python3 - "$STEP_OUT/$(basename "$program").json" <<'PY' || status=$?
import json, sys
try:
    runs = json.load(open(sys.argv[1])).get("benchmarks", [])
except (OSError, ValueError) as e:
    print("no results:", e)
    sys.exit(1)
errors = [f"{r['name']}: {r.get('error_message', '')}" for r in runs if r.get("error_occurred")]
for e in errors:
    print("benchmark error:", e)
sys.exit(1 if errors else 0)
PY
  return "$status"
}

app_demo() { scripts/app-demo.sh "$build" "$STEP_OUT"; }
camera_demo() { bash scripts/camera-demo.sh "$build" "$STEP_OUT"; }
camhub_demo() { bash scripts/camhub-demo.sh "$build" "$STEP_OUT"; }

# A step, run by run_step in a process of its own.
if [ "${1:-}" = --step ]; then
  shift
  "$@"
  exit
fi

# ---- the machine -------------------------------------------------------------------------
# The system's queues hold up to 500 messages of up to 2056 bytes. The kernel's defaults
# (fs.mqueue.msg_max 10, msgsize_max 8192) refuse such queues to a process without
# CAP_SYS_RESOURCE; the display's image raises them at boot, this machine needs it once.
setting_changed=0
raise_setting() {
  local name=$1 wanted=$2 file now
  file=/proc/sys/fs/mqueue/$name
  now=$(cat "$file")
  if [ "$now" -ge "$wanted" ]; then
    echo "machine: fs.mqueue.$name is $now (enough)"
  elif [ -w "$file" ] && echo "$wanted" > "$file"; then
    echo "machine: fs.mqueue.$name raised from $now to $wanted (it stays so until the next boot)"
    setting_changed=1
  else
    echo "machine: fs.mqueue.$name is $now and cannot be raised here (needs root: sysctl -w fs.mqueue.$name=$wanted);"
    echo "         the programs that need deeper queues will say so and end"
  fi
}
raise_setting msg_max 10000
raise_setting msgsize_max 8192
[ "$setting_changed" -eq 1 ] || echo "machine: nothing changed"

# ---- the build ---------------------------------------------------------------------------
bash scripts/install-deps.sh
# The compiler cache serves every clone of the repository: paths below the clone count from its
# root, and the build folder's own path does not enter the key.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
build=${BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEMTIC_BUILD_TESTS=OFF -DVEMTIC_BUILD_BENCHMARKS=ON
cmake --build "$build" -j "${BUILD_JOBS:-$(nproc)}"
build=$(cd "$build" && pwd)
run=${RUN_DIR:-$build/run}
export build run
rm -rf "$run"
mkdir -p "$run"

# ---- running the steps -------------------------------------------------------------------------------
# run_step <name> <seconds> <step...>: runs a step of this script (a function below, run by the
# script itself under `timeout`, which ends the step's whole process group) with the step's
# folder in STEP_OUT, its output shown and kept in <run>/<name>.log; a step over its time is
# ended (status 124).
names=()
results=()
times=()
files=()
failures=0
run_step() {
  local name=$1 limit=$2 started status=0 took listing
  shift 2
  echo
  echo "== $name"
  export STEP_OUT="$run/$name"
  mkdir -p "$STEP_OUT"
  started=$(date +%s.%N)
  timeout -k 10 "$limit" bash "$self" --step "$@" 2>&1 | tee "$run/$name.log" || status=${PIPESTATUS[0]}
  took=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "$name: ended after its limit of $limit s"
  fi
  # The files the step wrote: all of them when they are few, else their number and the first.
  listing=$(cd "$STEP_OUT" && find . -type f | sed 's|^\./||' | sort |
    awk '{ n++; if (n <= 6) s = s $0 " " } END { if (n > 6) s = n " files: " s "..."; printf "%s", s }')
  names+=("$name")
  times+=("$took")
  files+=("${listing:-none}")
  if [ "$status" -eq 0 ]; then
    results+=("passed")
  else
    results+=("FAILED ($status)")
    failures=$((failures + 1))
  fi
}

run_step ctlmodule_scenario 1200 scenario
run_step app-demo 900 app_demo
run_step clockd 60 clockd_step
run_step panelcfg 120 panelcfg_step
run_step panelcfg_gui 240 panelcfg_gui_step
run_step camera-demo 600 camera_demo
run_step camhub-demo 600 camhub_demo
# The benchmarks that measure up to the glass need a compositor: one headless Mir serves them all.
mir_env=$(scripts/mir-headless.sh start "$run/mir" 94 run-benchmarks 1024x768)
trap 'scripts/mir-headless.sh stop "$run/mir"' EXIT
eval "$mir_env"
export XDG_RUNTIME_DIR WAYLAND_DISPLAY
for b in "$build"/benchmarks/*; do
  [ -x "$b" ] || continue
  run_step "$(basename "$b")" "${STEP_SECONDS:-600}" benchmark_step "$b"
done
scripts/mir-headless.sh stop "$run/mir"
trap - EXIT

# ---- summary -----------------------------------------------------------------------------
echo
echo "== summary (files below $run)"
printf '%-40s %-14s %9s  %s\n' step result seconds files
for i in "${!names[@]}"; do
  printf '%-40s %-14s %9s  %s\n' "${names[$i]}" "${results[$i]}" "${times[$i]}" "${files[$i]}"
done
echo "${#names[@]} steps, $failures failed"
[ "$failures" -eq 0 ]
