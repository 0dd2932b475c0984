#!/usr/bin/env bash
# The camera viewer as it runs on the display, on this machine:
#   1. the fake camera on 127.0.0.70 (its command port, and while streaming a 640x480 test
#      picture as RTP/JPEG to 127.0.0.1);
#   2. qtx_camera3 from the shell: the picture size set to 640x480, then every setting of the
#      camera read once (--all);
#   3. qtx_camera3 as the viewer under headless Mir, in a root with the overlay font the viewer
#      reads (/usr/default/font/droidsans.ttf): the picture placed in the middle of the screen,
#      the lane and text overlays set and switched on and the video started over gRPC as camhub
#      would; once the viewer counts its frames shown the screen is saved as a PNG file and
#      checked: the test pattern's bars where the render rectangle puts them, the lane and the
#      text in their colours; QUIT ends the viewer;
#   4. generation 2: the fake camera in its generation-2 mode on 127.0.0.71, qtx_camera2 reading
#      every setting from the shell, then qtx_camera_update sending a 1 MiB image to it with the
#      progress printed by a python3-zmq subscriber (exit 0), to a camera that fails in the
#      middle of the transfer on 127.0.0.72 (exit 16) and the retry (exit 0).
# The glass-to-glass benchmark is a step of scripts/run.sh of its own (video_bench).
#
# Ends with status 1 and the reason when a step did not do what it shows.
#
#   scripts/camera-demo.sh <build dir> <out dir>
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
build=$1
out=$2
mkdir -p "$out"
work=$(mktemp -d)
mkdir -p "$work/tmp"
camera_pid=
viewer_pid=
gen2_pids=()
cleanup() {
  end_process "${gen2_pids[@]}" "$viewer_pid"
  if [ -e "$work/mir" ]; then scripts/mir-headless.sh stop "$work/mir" >/dev/null 2>&1; fi
  end_process "$camera_pid"
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  /usr/bin/python3 -c 'import socket,sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM if sys.argv[1] == "udp" else socket.SOCK_STREAM)
s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' "$1"
}

fail() {
  echo "FAILED: $*"
  exit 1
}

"$build/bin/fake_camera" 127.0.0.70 > "$work/camera.out" &
camera_pid=$!
for _ in $(seq 100); do grep -q '^listening' "$work/camera.out" 2>/dev/null && break; sleep 0.05; done
camera_port=$(awk '/^listening/ { print $3; exit }' "$work/camera.out")
[ -n "$camera_port" ] || fail "the fake camera on 127.0.0.70 did not start: $(cat "$work/camera.out")"

echo "== qtx_camera3 127.0.0.70 $camera_port -n 0 --image-size-x 640 --image-size-y 480, then --all"
"$build/bin/qtx_camera3" 127.0.0.70 "$camera_port" -n 0 --image-size-x 640 --image-size-y 480
"$build/bin/qtx_camera3" 127.0.0.70 "$camera_port" -n 0 --all

echo "== qtx_camera3 as the viewer under headless Mir, both overlays on"
overlay_font "$work" || fail "no overlay font for the viewer"
mir_env=$(scripts/mir-headless.sh start "$work/mir" 95 camera-demo 1024x768)
eval "$mir_env"
export XDG_RUNTIME_DIR WAYLAND_DISPLAY
keep_alive=$(free_port tcp)
VEMTIC_ROOT="$work" VEMTIC_PORT_62100="$(free_port tcp)" \
  "$build/bin/qtx_camera3" 127.0.0.70 "$camera_port" -n 0 --udp-port "$(free_port udp)" \
  --keep-alive "$keep_alive" --screen-width 1024 --screen-height 768 &
viewer_pid=$!
for _ in $(seq 300); do
  [ -e "$work/tmp/qtx_camera_0_is_ready" ] && break
  kill -0 "$viewer_pid" 2>/dev/null || break
  sleep 0.1
done
[ -e "$work/tmp/qtx_camera_0_is_ready" ] || fail "the viewer did not become ready within 30 s"
protoc --python_out="$work" -I src/vemtic_base/source/camhub src/vemtic_base/source/camhub/instruction.proto
peer() { /usr/bin/python3 camera_basics/tests/viewer_peer.py "$work" "$keep_alive" "$@"; }
# The 640x480 picture in the middle of the 1024x768 screen. The overlays' colours are none of the
# test pattern's, so that the check below tells them from it: the lane's three sections orange,
# pink and sky blue, the text light green.
rect=192,144,640,480
peer num:instr_type=IMAGE_POS_X,set=1,value=192 num:instr_type=IMAGE_POS_Y,set=1,value=144 \
  num:instr_type=LANE_OVERLAY_X0,set=1,value=60 num:instr_type=LANE_OVERLAY_X3,set=1,value=20 \
  num:instr_type=LANE_OVERLAY_Y0,set=1,value=5 num:instr_type=LANE_OVERLAY_Y1,set=1,value=30 \
  num:instr_type=LANE_OVERLAY_Y2,set=1,value=50 num:instr_type=LANE_OVERLAY_Y3,set=1,value=80 \
  str:instr_type=LANE_OVERLAY_ANGLE,set=1,value=25 \
  str:instr_type=LANE_OVERLAY_COL0R,set=1,value=1 str:instr_type=LANE_OVERLAY_COL0G,set=1,value=0.5 \
  str:instr_type=LANE_OVERLAY_COL0B,set=1,value=0 \
  str:instr_type=LANE_OVERLAY_COL1R,set=1,value=1 str:instr_type=LANE_OVERLAY_COL1G,set=1,value=0.5 \
  str:instr_type=LANE_OVERLAY_COL1B,set=1,value=1 \
  str:instr_type=LANE_OVERLAY_COL2R,set=1,value=0 str:instr_type=LANE_OVERLAY_COL2G,set=1,value=0.5 \
  str:instr_type=LANE_OVERLAY_COL2B,set=1,value=1 \
  num:instr_type=TEXT_OVERLAY_POS_X,set=1,value=20 num:instr_type=TEXT_OVERLAY_POS_Y,set=1,value=20 \
  num:instr_type=TEXT_OVERLAY_SIZE,set=1,value=20 str:instr_type=TEXT_OVERLAY_COLR,set=1,value=0.5 \
  str:instr_type=TEXT_OVERLAY_COLG,set=1,value=1 str:instr_type=TEXT_OVERLAY_COLB,set=1,value=0.5 \
  "str:instr_type=TEXT_OVERLAY_TEXT,set=1,value=Rear camera" \
  bool:instr_type=LANE_OVERLAY_ENABLE,set=1,value=1 bool:instr_type=TEXT_OVERLAY_ENABLE,set=1,value=1 \
  bool:instr_type=PIPE,set=1,value=1 > "$work/replies"
if grep -v "^OK" "$work/replies"; then fail "the viewer refused a setting (above)"; fi
# The frames the viewer has shown (it counts them twice a second); the overlays restart the
# pipeline, so the count is read until it has passed 30 frames since the settings.
frames() { peer flag:instr_type=FRAME_COUNT | awk '$1 == "OK" { print $3 + 0; exit }'; }
shown=0
for _ in $(seq 120); do
  shown=$(frames)
  [ "${shown:-0}" -ge 30 ] && break
  kill -0 "$viewer_pid" 2>/dev/null || fail "the viewer ended while the video started"
  sleep 0.5
done
[ "${shown:-0}" -ge 30 ] || fail "the viewer had shown ${shown:-no} frames after 60 s"
# A frame the compositor has not composed yet may still be on the screen: the picture is taken
# again (up to five times, half a second apart) until it shows what the viewer draws.
checked=1
for attempt in 1 2 3 4 5; do
  grim "$out/camera.png"
  if scripts/check-picture.py camera "$out/camera.png" --rect "$rect" \
       --lane 255,128,0 --lane 255,128,255 --lane 0,128,255 --text 128,255,128 > "$work/check"; then
    checked=0
    break
  fi
  sleep 0.5
done
echo "screen saved as $out/camera.png after $shown frames shown (attempt $attempt)"
cat "$work/check"
peer flag:instr_type=FRAME_COUNT flag:instr_type=QUIT
status=0
wait "$viewer_pid" || status=$?
viewer_pid=
echo "viewer ended with status $status"
[ "$checked" -eq 0 ] || fail "the screen does not show the viewer's picture (above)"
[ "$status" -eq 0 ] || fail "the viewer ended with status $status"

echo "== generation 2: qtx_camera2 and qtx_camera_update on fake cameras"
callback_port=$(free_port tcp)
publish_port=$(free_port tcp)
# Starts a generation-2 fake camera; its port in gen2_started.
start_gen2() {
  "$build/bin/fake_camera" --gen2 --callback-port "$callback_port" "$@" > "$work/gen2_$1.out" 2>&1 &
  gen2_pids+=($!)
  for _ in $(seq 100); do grep -q '^listening' "$work/gen2_$1.out" 2>/dev/null && break; sleep 0.05; done
  gen2_started=$(awk '/^listening/ { print $3; exit }' "$work/gen2_$1.out")
  [ -n "$gen2_started" ] || fail "the generation-2 fake camera on $1 did not start: $(cat "$work/gen2_$1.out")"
}
start_gen2 127.0.0.71
gen2_port=$gen2_started
start_gen2 127.0.0.72 --fail-at-block 3
failing_port=$gen2_started
echo "-- qtx_camera2 127.0.0.71 $gen2_port -n 1 --all"
"$build/bin/qtx_camera2" 127.0.0.71 "$gen2_port" -n 1 --all
protoc --python_out="$work" -I src/vemtic_base/source/camhub src/vemtic_base/source/camhub/camera_update_interface.proto
head -c 1048576 /dev/urandom > "$work/cam_fpga.ps"
# update <ip> <port> <expected exit status>
update() {
  local ip=$1 port=$2 expected=$3
  rm -f "$work/stop"
  /usr/bin/python3 qtx_camera_update/tests/progress_sub.py "$work" "$publish_port" "$work/stop" > "$work/progress" &
  local sub=$!
  sleep 0.3
  local status=0
  VEMTIC_PORT_53158="$publish_port" VEMTIC_PORT_53252="$callback_port" \
    "$build/bin/qtx_camera_update" --ip "$ip" --port "$port" --index 1 --updatefile "$work/cam_fpga.ps" \
    --updatever 1.5 --crc 0x1234 --time 1546214400 --loglevel ERROR --logfile "" || status=$?
  touch "$work/stop"
  local sub_status=0
  wait "$sub" || sub_status=$?
  [ "$sub_status" -eq 0 ] || fail "the progress subscriber ended with status $sub_status"
  # The progress in brief: the steps and every tenth percent.
  awk '$1 != "ready" && ($3 != "RUNNING" || $4 % 10 == 0 || $4 == 1) { printf "  progress: %s\n", $0 }' "$work/progress"
  echo "-- qtx_camera_update to $ip: exit $status"
  [ "$status" -eq "$expected" ] || fail "qtx_camera_update to $ip ended with $status, not $expected"
}
update 127.0.0.71 "$gen2_port" 0
update 127.0.0.72 "$failing_port" 16
update 127.0.0.72 "$failing_port" 0
