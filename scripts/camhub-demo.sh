#!/usr/bin/env bash
# camhub as it runs on the display, on this machine: two fake cameras (127.0.0.70 generation 3,
# 127.0.0.71 generation 2), a temporary root with the Wayland flag and the real viewers and
# updater under /opt/korvalde/camhub/, headless Mir as the compositor. camhub pings the cameras,
# reads their article codes, starts one viewer each and relays a Python client's commands
# (STREAM and PIPE on, IS_ONLINE and the temperature read, mirror set on camera 0); the screen
# is saved as camhub.png and checked to show something; SIGTERM ends camhub with status 0 and no viewer left. Ends with status
# 1 and the reason when a step did not do what it shows (camhub that cannot make its message
# queue says which, why and how to raise the limit).
#
#   scripts/camhub-demo.sh <build dir> <out dir>
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
build=$1
out=$2
mkdir -p "$out"
work=$(mktemp -d)
root="$work/root"
mkdir -p "$root/tmp" "$root/etc/korvalde" "$root/opt/korvalde/camhub"
prefix="camhubdemo$$_"
camera_pids=()
camhub_pid=
cleanup() {
  end_process "$camhub_pid" "${camera_pids[@]}"
  if [ -e "$work/mir" ]; then scripts/mir-headless.sh stop "$work/mir" >/dev/null 2>&1; fi
  # This demo stands in for the message store, which owns camhub's message queue.
  remove_queues "$prefix"
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}

# A free TCP port of the dynamic range (the camera configuration takes no other).
free_port() {
  /usr/bin/python3 -c 'import socket
while True:
    s = socket.socket(); s.bind(("127.0.0.1", 0)); p = s.getsockname()[1]; s.close()
    if p >= 49152: print(p); break'
}
program() { echo "$build/bin/$1"; }

# Starts a fake camera; its port in camera_port.
start_camera() {
  local ip=$1
  shift
  "$(program fake_camera)" "$@" "$ip" "$(free_port)" > "$work/camera_$ip.out" 2>&1 &
  camera_pids+=($!)
  for _ in $(seq 100); do grep -q '^listening' "$work/camera_$ip.out" 2>/dev/null && break; sleep 0.05; done
  camera_port=$(awk '/^listening/ { print $3; exit }' "$work/camera_$ip.out")
  [ -n "$camera_port" ] || fail "the fake camera on $ip did not start: $(cat "$work/camera_$ip.out")"
}
start_camera 127.0.0.70 --article 90000021
port0=$camera_port
start_camera 127.0.0.71 --gen2 --article 90000011
port1=$camera_port
keep0=$(free_port)
keep1=$(free_port)
/usr/bin/python3 - "$root" "$port0" "$port1" "$keep0" "$keep1" "$(free_port)" "$(free_port)" <<'PY'
import sys
root, tcp0, tcp1, keep0, keep1, udp0, udp1 = sys.argv[1:]
cams = []
for n, tcp, keep, udp in ((0, tcp0, keep0, udp0), (1, tcp1, keep1, udp1)):
    cams.append(f'"cam{n}": {{"cam_num": "{n}", "cam_type": "qtx_camera3", "ip_address": "127.0.0.7{n}", '
                f'"udp_port": "{udp}", "tcp_port": "{tcp}", "keep_alive_port": "{keep}", "loglevel": "ERROR", '
                f'"logfile": "", "sa_brightness": "50", "sa_cam_on": "true", "sa_flip": "false", '
                f'"sa_mirror": "false"}}')
with open(root + "/etc/korvalde/camera_config.json", "w") as f:
    f.write('{"camera_configs": {' + ", ".join(cams) +
            '}, "screen_width": "800", "screen_height": "480", "is_portrait": "false"}\n')
PY
for name in qtx_camera2 qtx_camera3 qtx_camera_update; do
  ln -s "$(realpath "$(program "$name")")" "$root/opt/korvalde/camhub/$name"
done
touch "$root/tmp/wayland_is_ready"
overlay_font "$root" || fail "no overlay font for the viewers"

mir_env=$(scripts/mir-headless.sh start "$work/mir" 96 camhub-demo 1024x768)
eval "$mir_env"
export XDG_RUNTIME_DIR WAYLAND_DISPLAY
service=$(free_port)
echo "== camhub -p $keep0 $keep1 --keep-alive $service (cameras 127.0.0.70 gen 3, 127.0.0.71 gen 2)"
VEMTIC_ROOT="$root" VEMTIC_QUEUE_PREFIX="$prefix" VEMTIC_PORT_62100="$(free_port)" \
  "$(program camhub)" -p "$keep0" "$keep1" --keep-alive "$service" --loglevel INFO > "$work/camhub.out" 2>&1 &
camhub_pid=$!
for _ in $(seq 300); do
  [ -e "$root/tmp/qtx_camera_0_is_ready" ] && [ -e "$root/tmp/qtx_camera_1_is_ready" ] && break
  if ! kill -0 "$camhub_pid" 2>/dev/null; then
    status=0
    wait "$camhub_pid" || status=$?
    camhub_pid=
    cat "$work/camhub.out"
    fail "camhub ended with status $status at start (its reason is above)"
  fi
  sleep 0.1
done
if [ ! -e "$root/tmp/qtx_camera_0_is_ready" ] || [ ! -e "$root/tmp/qtx_camera_1_is_ready" ]; then
  tail -20 "$work/camhub.out"
  fail "the viewers were not ready within 30 s"
fi
for _ in $(seq 50); do [ "$(grep -c "CAMERA STATE ONLINE" "$work/camhub.out")" -ge 2 ] && break; sleep 0.1; done
grep -h "started qtx_camera\|CAMERA STATE ONLINE" "$work/camhub.out" | sed 's/^.*\] //' | awk '!seen[$0]++'

protoc --python_out="$work" -I src/vemtic_base/source/camhub src/vemtic_base/source/camhub/instruction.proto
read -r STREAM PIPE MIRROR IS_ONLINE TEMPERATURE < <(/usr/bin/python3 -c 'import sys
sys.path.insert(0, sys.argv[1])
import instruction_pb2 as pb
print(pb.STREAM, pb.PIPE, pb.MIRROR, pb.IS_ONLINE, pb.TEMPERATURE)' "$work")
calls=()
for cam in 0 1; do
  calls+=("BoolCommand:instr_type=$STREAM,set=true,value=true,camera_index=$cam,magic=1$cam"
          "BoolCommand:instr_type=$PIPE,set=true,value=true,camera_index=$cam,magic=2$cam"
          "FlagCommand:instr_type=$IS_ONLINE,camera_index=$cam,magic=3$cam"
          "FlagCommand:instr_type=$TEMPERATURE,camera_index=$cam,magic=4$cam")
done
calls+=("BoolCommand:instr_type=$MIRROR,set=true,value=true,camera_index=0,magic=50")
echo "-- client: STREAM and PIPE on, IS_ONLINE and TEMPERATURE read on both cameras, MIRROR on camera 0"
/usr/bin/python3 camhub_server/tests/camhub_peer.py "$work" "$service" "${calls[@]}" | sed 's/ bytes=.*//'
sleep 3
grim "$out/camhub.png"
echo "screen saved as $out/camhub.png"
scripts/check-picture.py shown "$out/camhub.png" || fail "the screen shows nothing of the viewers"

kill -TERM "$camhub_pid"
status=0
wait "$camhub_pid" || status=$?
camhub_pid=
echo "camhub exit status: $status"
left=0
for pid in $(sed -n 's/.*stopping its viewer (process \([0-9]*\)).*/\1/p' "$work/camhub.out"); do
  for _ in $(seq 100); do
    st=$(ps -o stat= -p "$pid" 2>/dev/null) || break
    [ "${st:0:1}" = "Z" ] && break
    sleep 0.1
  done
  st=$(ps -o stat= -p "$pid" 2>/dev/null) || st=
  [ -n "$st" ] && [ "${st:0:1}" != "Z" ] && left=$((left + 1))
done
echo "viewers left: $left"
[ "$status" -eq 0 ] || fail "camhub ended with status $status"
[ "$left" -eq 0 ] || fail "$left viewers still run after camhub ended"
