#!/usr/bin/env bash
# legacy_vemtic_app under headless Mir: first connected to the scripted master in a network
# namespace of its own (the display's eth0 192.168.2.10, the master 192.168.2.50:5012), which
# logs in, draws an ANSI screen, downloads a small project, runs it in PS online with changing
# values and then tries silence, a close and a reset (src/vemtic_app/app/tests/e2e/demo_master.py,
# every step printed); the ANSI screen, the download screen and the running project are saved as
# PNG files. Then standalone with the example project, its screen saved too. Every saved screen
# is checked to show something (scripts/check-picture.py).
#
# Ends with status 0 when both runs passed; otherwise with 1 and the reason (a program that
# cannot make its queues says which, why and how to raise the limit). The queues the runs made
# under this demo's queue-name prefix are removed at the end.
# usage: scripts/app-demo.sh <build dir> <screens dir>
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
build=$1
out=$2
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
app_pid=
prefix="appdemo$$_"
cleanup() {
  end_process "$app_pid"
  if [ -e "$work/mir" ]; then scripts/mir-headless.sh stop "$work/mir" >/dev/null 2>&1; fi
  remove_queues "$prefix"
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
e2e=src/vemtic_app/app/tests/e2e
program=$(cd "$build/bin" && pwd)/legacy_vemtic_app
"$program" --version All

mir_env=$(scripts/mir-headless.sh start "$work/mir" 96 app-demo 800x480)
eval "$mir_env"
export XDG_RUNTIME_DIR WAYLAND_DISPLAY

# The settings file in a temporary root; the project and the log below the same root.
root="$work/root"
configure() {
  mkdir -p "$root/etc/korvalde" "$root/project" "$root/log"
  cat > "$root/etc/korvalde/legacy_vemtic_app.json" <<JSON
{ "camera_compatibility_mode": "true", "connection_timeout": "5000", "data_file": "",
  "data_path": "/project", "display_role": "operator", "fullscreen": "true",
  "graphic_level": "CairoFb", "height": "480", "ip": "192.168.2.50", "log_filename": "app.log",
  "log_level": "INFO", "log_path": "/log", "orientation": "landscape", "port": "5012",
  "reconnect_timeout": "5000", "standalone": "$1", "width": "800" }
JSON
}
export VEMTIC_ROOT="$root" VEMTIC_QUEUE_PREFIX="$prefix"
export VEMTIC_PORT_62100=$(free_port) VEMTIC_PORT_62200=$(free_port) VEMTIC_PORT_62110=$(free_port)

# The program's own reason when it could not make a queue (mq_open refuses a queue deeper than
# fs.mqueue.msg_max to a process without CAP_SYS_RESOURCE; a full per-user queue memory gives
# "Too many open files" or "Cannot allocate memory").
queue_note() {
  local reason
  reason=$(grep -h -m1 -o "cannot make the POSIX queue.*" "$root/log/app.log" 2>/dev/null) || return 0
  echo "note: legacy_vemtic_app ended at start: $reason"
}

# Mir on the virtual X server composites a frame the program committed only when it is asked
# for the screen, one queued frame per request: the screen is asked for at least three times and
# then until two pictures in a row are the same (a running project changes every frame: then the
# eighth is kept).
settled_shot() {
  local png=$1 k
  grim "$png.prev.png" 2>/dev/null || return 1
  for k in 1 2 3 4 5 6 7; do
    grim "$png" || return 1
    [ "$k" -ge 3 ] && cmp -s "$png" "$png.prev.png" && break
    cp "$png" "$png.prev.png"
  done
  rm -f "$png.prev.png"
}

# The master asks for a screenshot with "<name>.ready" in the sync folder and goes on at
# "<name>.done".
shoot_on_request() {
  local sync=$1 ready name
  while [ ! -e "$sync/finished" ]; do
    for ready in "$sync"/*.ready; do
      [ -e "$ready" ] || continue
      name=$(basename "$ready" .ready)
      if settled_shot "$out/$name.png"; then echo "   screen saved as $out/$name.png"; fi
      mv "$ready" "$sync/$name.done"
    done
    sleep 0.05
  done
}

failed=0
if unshare -rn true 2>/dev/null; then
  echo "== legacy_vemtic_app and the scripted master (network namespace, 192.168.2.10 -> 192.168.2.50:5012)"
  configure false
  mkdir -p "$work/sync"
  shoot_on_request "$work/sync" &
  shooter_pid=$!
  session=0
  DEMO_SYNC_DIR="$work/sync" timeout -k 10 "${APP_DEMO_SESSION_SECONDS:-300}" unshare -rn "$e2e/namespace_run.sh" \
    "$program" "$e2e/demo_master.py" "$work/report.txt" 1 || session=$?
  touch "$work/sync/finished"
  wait "$shooter_pid"
  if [ -s "$work/report.txt" ]; then tail -2 "$work/report.txt"; fi
  if [ -e "$root/log/app.log" ]; then
    sed -n -E '/ping to|ConnectionCallback|Restarting monitor/{s/^/  log: /;p}' "$root/log/app.log" | head -6
  fi
  if [ "$session" -ne 0 ]; then
    [ "$session" -eq 124 ] && echo "the connected session did not end within ${APP_DEMO_SESSION_SECONDS:-300} s"
    echo "FAILED: the connected session ended with status $session"
    queue_note
    failed=1
  fi
else
  echo "== no user and network namespaces on this machine: the connected run is left out"
fi

echo "== legacy_vemtic_app standalone with the example project"
rm -rf "$root/project" "$root/log"
configure true
cp src/vemtic_base/source/display_source/vemtic_source/demo/example_project/*.ps "$root/project/"
"$program" &
app_pid=$!
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then
  if settled_shot "$out/standalone.png"; then echo "screen saved as $out/standalone.png"; else failed=1; fi
  kill -TERM "$app_pid"
fi
status=0
wait "$app_pid" || status=$?
app_pid=
echo "legacy_vemtic_app ended with $status"
if [ "$status" -ne 0 ]; then
  echo "FAILED: the standalone run ended with status $status"
  queue_note
  failed=1
fi
# Every saved screen shows something: a black or uniform one means the program drew nothing.
shots=("$out"/*.png)
if [ ! -e "${shots[0]}" ]; then
  echo "FAILED: no screen was saved"
  failed=1
elif ! scripts/check-picture.py shown "${shots[@]}"; then
  failed=1
fi
exit "$failed"
