#!/usr/bin/env bash
# Installs the packages, sets up what the system needs on this machine (as the display's image
# does on the device), builds the system in Release (programs and benchmarks) and runs it: the
# controller scenario, the main program's demo, the services, the camera demos and every
# benchmark against its reference (see README.md, "Two commands (Debian 12)").
#
# Every step is bounded in time and ends by itself, with its reason, when a peer or a queue is
# missing. A demo step passes only when it saw its result: each screenshot it saves is checked.
# The steps run under user ids of their own where root may give them one (cmake/own_queue_user.sh),
# so that the POSIX queue memory other processes of the caller hold does not decide their result.
# Known warnings of the libraries (GStreamer's Wayland sink, the desktop bus, Debian's benchmark
# library) stay in the steps' logs. The summary at the end lists each step with its result, its time
# and the files it wrote, a failed step with its first error line, then the total time and the build
# time; the script ends with status 1 when a step failed.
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
# "91000006"), cameras 0 and 1 on 127.0.0.70 and .71, logging stubs first in PATH for the system
# commands.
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
# Cameras 0 and 1; camera 0 is on, mirrored and at 70 % brightness when the display stands alone.
cams = ", ".join(
    f'"cam{n}": {{"cam_num": "{n}", "cam_type": "qtx_camera3", "ip_address": "127.0.0.7{n}", '
    f'"udp_port": "5326{n}", "tcp_port": "53252", "keep_alive_port": "5316{n}", "loglevel": "ERROR", '
    f'"logfile": "/var/log/camhub/qtx_camera{n}", "sa_brightness": "{70 - 20 * n}", "sa_cam_on": "{str(n == 0).lower()}", '
    f'"sa_flip": "false", "sa_mirror": "{str(n == 0).lower()}"}}' for n in (0, 1))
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
  # Started directly (not through a function) so that $! is the service itself. It makes its
  # message queue: in a step run as the caller it runs under a user id of its own (the step's own
  # otherwise), in a root open to it.
  chmod -R a+rwX "$root"
  VEMTIC_ROOT="$root" VEMTIC_PORT_62110="$pc_port" VEMTIC_QUEUE_PREFIX="$pc_prefix" PATH="$root/stubs:$PATH" \
    cmake/own_queue_user.sh "$build/bin/panelcfg" &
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
    RequestCameraAppConfig:camera_num=1 RequestUserData: \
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

# What the dialog's pages show of a display, below its root: the software version line, the image's
# build description, a boot flash with the boot loader's name, the boot counter (a stub), the
# system's programs where the display has them, the camera firmware bundle's description and
# the licence texts of the libraries the programs use (Debian's, one folder each).
make_device_root() {
  local root=$1 name from
  mkdir -p "$root/etc" "$root/dev" "$root/opt/korvalde/camera_files" "$root/usr/share/licenses"
  echo "Korvalde Q-9 display software, built from this tree by scripts/run.sh" > "$root/etc/version"
  printf 'DISTRO = %s\nDISTRO_VERSION = %s\nMACHINE = %s\n' "$(. /etc/os-release && echo "$ID")" \
    "$(cat /etc/debian_version 2>/dev/null || echo unknown)" "$(uname -m)" > "$root/etc/build"
  printf '\0\0\0\0U-Boot 2020.04 (run.sh demo boot flash)\0\0\0\0' > "$root/dev/mtd0"
  printf '#!/bin/sh\necho 7\n' > "$root/stubs/bootcount_read"
  chmod +x "$root/stubs/bootcount_read"
  for name in camhub qtx_camera2 qtx_camera_update touchfeed panelcfg panelcfg_gui legacy_vemtic_app clockd; do
    case $name in
      camhub | qtx_camera2 | qtx_camera_update | touchfeed) from=camhub ;;
      *) from=$name ;;
    esac
    mkdir -p "$root/opt/korvalde/$from"
    ln -s "$build/bin/$name" "$root/opt/korvalde/$from/$name"
  done
  echo '{"version": "3.2", "cam_out": "cam_out_3_2.bin", "cam_fpga": "cam_fpga_3_2.ps", "load_to": "/tmp/camera_files"}' \
    > "$root/opt/korvalde/camera_files/camera_info.json"
  for name in gtkmm:libgtkmm-3.0-1 grpc:libgrpc++1 protobuf:libprotobuf3 zeromq:libzmq5 spdlog:libspdlog1 \
              fmt:libfmt cairo:libcairo2 glib:libglib2.0-0 gstreamer:libgstreamer1.0-0 boost:libboost-filesystem1; do
    for from in /usr/share/doc/"${name#*:}"*/copyright; do
      [ -f "$from" ] || continue
      mkdir -p "$root/usr/share/licenses/${name%%:*}"
      cp "$from" "$root/usr/share/licenses/${name%%:*}/copyright"
      break
    done
  done
}

# panelcfg_gui on its own X server against panelcfg, in a device's root with camera 0 on a fake
# camera: every page, a licence text, the keyboard and the user data window, each saved as a
# screenshot that must show something; the step checks that the pages show what the root holds.
panelcfg_gui_step() {
  local root="$STEP_OUT/root" status=0 camera_pid camera_port
  make_panelcfg_root "$root"
  make_device_root "$root"
  [ -e "$root/usr/share/licenses/gtkmm/copyright" ] || { echo "FAILED: no licence text of gtkmm in /usr/share/doc"; return 1; }
  mkdir -p "$root/opt/korvalde/panelcfg_gui"
  cp panelcfg_gui/ui/*.glade panelcfg_gui/ui/*.css "$root/opt/korvalde/panelcfg_gui/"
  # The dialog asks each camera for its identity at the cameras' port (53252 on a display; here
  # a free one, VEMTIC_PORT_53252).
  camera_port=$(free_port)
  "$build/bin/fake_camera" --gen2 --article 90000011 127.0.0.70 "$camera_port" > "$STEP_OUT/camera.out" 2>&1 &
  camera_pid=$!
  for _ in $(seq 100); do grep -q '^listening' "$STEP_OUT/camera.out" 2>/dev/null && break; sleep 0.05; done
  if ! grep -q '^listening' "$STEP_OUT/camera.out"; then
    echo "FAILED: the fake camera 0 did not start on 127.0.0.70:$camera_port: $(cat "$STEP_OUT/camera.out")"
    end_process "$camera_pid"
    return 1
  fi
  start_panelcfg "$root" || { end_process "$camera_pid"; return 1; }
  VEMTIC_PORT_53252=$camera_port panelcfg_env "$root" /usr/bin/python3 panelcfg_gui/tests/gui_driver.py \
    --program "$build/bin/panelcfg_gui" \
    --screens "$STEP_OUT" --name panelcfg_gui --out "$root/gui_report.json" --timeout 120 \
    --wait qtx_camera_sw --wait panelcfg_gui_version --wait fpga_cam0 \
    --step page:panelcfg_tab=1 --step shot:display --step page:panelcfg_tab=2 --step shot:cameras \
    --step page:panelcfg_tab=3 --step shot:software --step page:software_tab=1 --step shot:versions \
    --step page:software_tab=2 --step shot:licences --step activate:folder=gtkmm \
    --step activate:folder=copyright --step visible:license_dialog=true --step read:license --step shot:licence_text --step press:close \
    --step page:panelcfg_tab=0 \
    --step press:ip_address_btn --step shot:keyboard --step press:btn_keyboard_cancel \
    --step press:btn_user_data --step shot:user_data --step press:btn_user_data_ok \
    --read software bootloader kernel version_yocto qtx_camera_sw panelcfg_version legacy_version \
      ip_cam0 fpga_cam0 serial_cam0 mac_cam0 mirror_cam0 || status=$?
  end_process "$camera_pid"
  rm -f "$STEP_OUT/camera.out"
  # The report says whether every step found its widget and the program ended with 0, and what
  # the pages showed.
  /usr/bin/python3 - "$root/gui_report.json" <<'PY' || status=$?
import json, sys
report = json.load(open(sys.argv[1]))
steps, values = report["steps"], report["values"]
faults = [f"{k}: {steps[k]}" for k in ("window", "error", "exit") if k in steps]
print("panelcfg_gui exit status:", report["exit_code"])
def shown(ident, wanted):
    value = values.get(ident)
    print(f"  {ident}: {str(value).splitlines()[0] if str(value) else value!r}")
    if not wanted(value):
        faults.append(f"{ident} shows {value!r}")
shown("software", lambda v: str(v).startswith("Korvalde Q-9"))
shown("bootloader", lambda v: str(v).startswith("U-Boot"))
shown("kernel", lambda v: str(v).startswith("Linux"))
shown("version_yocto", lambda v: "DISTRO" in str(v))
shown("qtx_camera_sw", lambda v: "version" in str(v))
shown("panelcfg_version", lambda v: str(v).startswith("Version:"))
shown("legacy_version", lambda v: str(v).startswith("Version:"))
shown("ip_cam0", lambda v: v == "127.0.0.70")
shown("mirror_cam0", lambda v: v is True)
for ident in ("fpga_cam0", "serial_cam0", "mac_cam0"):
    shown(ident, lambda v: v not in (None, "", "?", "-"))
values["license"] = steps.get("read:license")
shown("license", lambda v: "gtkmm" in str(v))
for fault in faults:
    print("FAILED: panelcfg_gui:", fault)
sys.exit(0 if report["exit_code"] == 0 and not faults else 1)
PY
  scripts/check-picture.py shown "$STEP_OUT"/*.png || status=1
  stop_panelcfg || status=$?
  rm -rf "$root"
  return "$status"
}

# One benchmark: its results as JSON in the step's folder; a benchmark that skipped itself with
# an error (a missing peer or queue) fails the step with its reason.
benchmark_step() {
  local program=$1 status=0
  # The shared compositor's socket by its path, and a runtime folder of the step's own user.
  if [ -n "${WAYLAND_DISPLAY:-}" ] && [ -n "${XDG_RUNTIME_DIR:-}" ]; then
    case $WAYLAND_DISPLAY in /*) ;; *) WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY ;; esac
    XDG_RUNTIME_DIR=$(mktemp -d)
    export WAYLAND_DISPLAY XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
  fi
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
build_started=$SECONDS
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEMTIC_BUILD_TESTS=OFF -DVEMTIC_BUILD_BENCHMARKS=ON
cmake --build "$build" -j "${BUILD_JOBS:-$(nproc)}"
build_seconds=$((SECONDS - build_started))
build=$(cd "$build" && pwd)
run=${RUN_DIR:-$build/run}
export build run
rm -rf "$run"
mkdir -p "$run"

# ---- running the steps -------------------------------------------------------------------------------
# run_step <name> <seconds> [--caller] <step...>: runs a step of this script (a function below, run
# by the script itself under `timeout`, which ends the step's whole process group) with the step's
# folder in STEP_OUT, its output kept in <run>/<name>.log and shown without the known noise
# (quiet_noise); a step over its time is ended (status 124).
# The step runs under a user id of its own (cmake/own_queue_user.sh; the caller's where that is not
# possible), as the test programs do: the kernel counts POSIX queue memory per user id, and what
# other processes of the caller hold would otherwise decide whether the step's programs can make
# their queues. Its folder is open to it while it runs and handed back to the caller afterwards.
# --caller: the step runs as the caller and starts its programs that make queues under user ids
# of their own itself (the desktop bus that panelcfg_gui's driver needs does not start under a user
# id that has no account).
# The steps' own user ids must read this tree and the build: a clone in a folder that only its
# owner may enter (such as /root) runs the steps as the caller instead, which the run says.
if ! cmake/own_queue_user.sh sh -c 'test -r "$0" && test -x "$1"' "$self" "$build/bin/panelcfg" 2>/dev/null; then
  echo "note: other user ids cannot read $PWD; the steps run as $(id -un) and share its POSIX queue memory"
  export VEMTIC_QUEUE_USER=shared
fi
names=()
results=()
times=()
files=()
errors=()
failures=0
debug_noted=0
run_step() {
  local name=$1 limit=$2 started status=0 took listing first runner=cmake/own_queue_user.sh
  shift 2
  if [ "$1" = --caller ]; then
    runner=
    shift
  fi
  echo
  echo "== $name"
  export STEP_OUT="$run/$name"
  mkdir -p "$STEP_OUT"
  chmod 0777 "$STEP_OUT"
  started=$(date +%s.%N)
  timeout -k 10 "$limit" $runner bash "$self" --step "$@" 2>&1 | tee "$run/$name.log" | quiet_noise || status=${PIPESTATUS[0]}
  took=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  chown -R "$(id -u):$(id -g)" "$STEP_OUT" 2>/dev/null || :
  chmod 0755 "$STEP_OUT"
  if grep -q "$debug_warning" "$run/$name.log"; then debug_noted=1; fi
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
    errors+=("")
  else
    results+=("FAILED ($status)")
    first=$(first_error "$run/$name.log")
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
      errors+=("ended after its limit of $limit s${first:+; $first}")
    else
      errors+=("${first:-$(grep -v '^[[:space:]]*$' "$run/$name.log" | tail -n 1 || :)}")
    fi
    failures=$((failures + 1))
  fi
}

# Warnings that other people's code prints in every run and that say nothing about the step: they
# stay in the step's log and are left off the console (GStreamer's Wayland sink on a compositor
# without scaling or dmabuf buffers; the desktop bus starting its services, and its file limit,
# which no process here may raise). Debian builds its benchmark library as
# DEBUG, and every benchmark program says so; the console says it once, with what it means here.
debug_warning="Library was built as DEBUG"
known_noise='GStreamer-Wayland-WARNING \*\*: .*(Wayland compositor is missing the ability to scale|Could not bind to zwp_linux_dmabuf_v1)'
known_noise+='|^dbus-daemon\[[0-9]+\]: .*(Activating service name=|Successfully activated service|Failed to set fd limit)'
known_noise+='|^SpiRegistry daemon is running with well-known name'
# A run of the system's own informational log records from one place (a benchmark's program that
# logs each of its thousands of calls) shows its first three and how many more the log holds.
log_record='^[0-9-]+ [0-9:.]+ (INFO|DEBUG|VERB) +\[[0-9]+\] \[([^@]*)@'
quiet_noise() {
  local line blank=0 noted=$debug_noted key last_key= repeats=0
  more_records() {
    if [ "$repeats" -gt 3 ]; then echo "  ... $((repeats - 3)) more $last_key records like these (in the step's log)"; fi
    repeats=0
    last_key=
  }
  while IFS= read -r line; do
    if [[ $line =~ $log_record ]]; then
      key="${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
      if [ "$key" = "$last_key" ]; then
        repeats=$((repeats + 1))
        [ "$repeats" -le 3 ] || continue
      else
        more_records
        last_key=$key
        repeats=1
      fi
    elif [ -n "$line" ]; then
      more_records
    fi
    if [[ $line == *"$debug_warning"* ]]; then
      if [ "$noted" -eq 0 ]; then
        echo "note: Debian's benchmark library says \"$debug_warning\" (of its own code, in every benchmark's log); the system's code it measures is a Release build"
        noted=1
      fi
      continue
    fi
    # GLib puts an empty line before each of its warnings.
    if [ -z "$line" ]; then
      [ "$blank" -eq 0 ] || echo
      blank=1
      continue
    fi
    if [[ $line =~ $known_noise ]]; then
      blank=0
      continue
    fi
    [ "$blank" -eq 0 ] || echo
    blank=0
    printf '%s\n' "$line"
  done
  more_records
  [ "$blank" -eq 0 ] || echo
}

# The first line of a step's log that says what went wrong: a step's own "FAILED:" reason or a
# benchmark's error, else the first line that reads like an error (nothing when none does).
first_error() {
  local line
  line=$(grep -m1 -E '^(FAILED|benchmark error:|no results:)' "$1" || :)
  [ -n "$line" ] || line=$(grep -v -E "$known_noise|$debug_warning" "$1" |
    grep -m1 -i -E "error|fail|cannot|can't|could not|not ready|did not|refused|denied|no such|traceback|segmentation|abort|ended with" || :)
  if [ "${#line}" -gt 240 ]; then line="${line:0:240}..."; fi
  printf '%s' "$line"
}

run_step ctlmodule_scenario 1200 scenario
run_step app-demo 900 app_demo
run_step clockd 60 clockd_step
run_step panelcfg 120 panelcfg_step
run_step panelcfg_gui 240 --caller panelcfg_gui_step
run_step camera-demo 600 camera_demo
run_step camhub-demo 600 camhub_demo
# The benchmarks that measure up to the glass need a compositor: one headless Mir serves them all.
# Each benchmark runs under a user id of its own, with a runtime folder of its own (benchmark_step):
# the compositor's folder and socket are opened to them.
mir_env=$(scripts/mir-headless.sh start "$run/mir" 94 run-benchmarks 1024x768)
trap 'scripts/mir-headless.sh stop "$run/mir"' EXIT
eval "$mir_env"
chmod 0711 "$XDG_RUNTIME_DIR"
chmod 0666 "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
export XDG_RUNTIME_DIR WAYLAND_DISPLAY
for b in "$build"/benchmarks/*; do
  [ -x "$b" ] || continue
  run_step "$(basename "$b")" "${STEP_SECONDS:-600}" benchmark_step "$b"
done
scripts/mir-headless.sh stop "$run/mir"
trap - EXIT

# ---- summary -----------------------------------------------------------------------------
minutes() { printf '%d min %d s' $(($1 / 60)) $(($1 % 60)); }
echo
echo "== summary (files below $run)"
printf '%-40s %-14s %9s  %s\n' step result seconds files
for i in "${!names[@]}"; do
  printf '%-40s %-14s %9s  %s\n' "${names[$i]}" "${results[$i]}" "${times[$i]}" "${files[$i]}"
  if [ -n "${errors[$i]}" ]; then printf '    first error: %s\n' "${errors[$i]}"; fi
done
echo "${#names[@]} steps, $failures failed"
echo "time: $(minutes "$SECONDS") in all, of it the build $(minutes "$build_seconds")"
[ "$failures" -eq 0 ]
