#!/usr/bin/env bash
# legacy_vemtic_app under headless Mir: first connected to the scripted master in a network
# namespace of its own (the display's eth0 192.168.2.10, the master 192.168.2.50:5012), which
# logs in, draws an ANSI screen, downloads a small project, runs it in PS online with changing
# values and then tries silence, a close and a reset (src/vemtic_app/app/tests/e2e/demo_master.py,
# every step printed); the ANSI screen, the download screen and the running project are saved as
# PNG files. Then standalone with the example project, its screen saved too.
# usage: scripts/app-demo.sh <build dir> <screens dir>
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
out=$2
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill -TERM "$app_pid" 2>/dev/null || true
  [ -n "$app_pid" ] && wait "$app_pid" 2>/dev/null || true
  scripts/mir-headless.sh stop "$work/mir" >/dev/null 2>&1 || true
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
e2e=src/vemtic_app/app/tests/e2e
program=$(cd "$build/bin" && pwd)/legacy_vemtic_app
"$program" --version All

eval "$(scripts/mir-headless.sh start "$work/mir" 96 app-demo 800x480)"
export XDG_RUNTIME_DIR WAYLAND_DISPLAY

# The settings file in a temporary root; the log beside it.
configure() {
  mkdir -p "$work/root/etc/korvalde" "$work/project" "$work/log"
  cat > "$work/root/etc/korvalde/legacy_vemtic_app.json" <<JSON
{ "camera_compatibility_mode": "true", "connection_timeout": "5000", "data_file": "",
  "data_path": "$work/project", "display_role": "operator", "fullscreen": "true",
  "graphic_level": "CairoFb", "height": "480", "ip": "192.168.2.50", "log_filename": "app.log",
  "log_level": "INFO", "log_path": "$work/log", "orientation": "landscape", "port": "5012",
  "reconnect_timeout": "5000", "standalone": "$1", "width": "800" }
JSON
}
export VEMTIC_ROOT="$work/root" VEMTIC_QUEUE_PREFIX="appdemo$$_"
export VEMTIC_PORT_62100=$(free_port) VEMTIC_PORT_62200=$(free_port) VEMTIC_PORT_62110=$(free_port)

queue_note() {
  if grep -q "msgQCreate for" "$work/log/app.log"; then
    echo "note: the per-user POSIX queue memory was used up (other programs' queues): the emulation had no queues"
  fi
}

# Mir on the virtual X server composites a frame the program committed only when it is asked
# for the screen, one queued frame per request: the screen is asked for at least three times and
# then until two pictures in a row are the same (a running project changes every frame: then the
# eighth is kept).
settled_shot() {
  local png=$1 k
  grim "$png.prev.png" 2>/dev/null || true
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
      settled_shot "$out/$name.png" && echo "   screen saved as $out/$name.png"
      mv "$ready" "$sync/$name.done"
    done
    sleep 0.05
  done
}

if unshare -rn true 2>/dev/null; then
  echo "== legacy_vemtic_app and the scripted master (network namespace, 192.168.2.10 -> 192.168.2.50:5012)"
  configure false
  mkdir -p "$work/sync"
  shoot_on_request "$work/sync" &
  shooter_pid=$!
  DEMO_SYNC_DIR="$work/sync" unshare -rn "$e2e/namespace_run.sh" "$program" "$e2e/demo_master.py" \
    "$work/report.txt" 1 || echo "the scripted master reported a failure (above)"
  touch "$work/sync/finished"
  wait "$shooter_pid" || true
  tail -1 "$work/report.txt"
  grep -E "ping to|ConnectionCallback|Restarting monitor" "$work/log/app.log" | sed 's/^/  log: /' | head -6
  queue_note
else
  echo "== no user and network namespaces on this machine: the connected run is left out"
fi

echo "== legacy_vemtic_app standalone with the example project"
rm -rf "$work/project" "$work/log"
configure true
cp src/vemtic_base/source/display_source/vemtic_source/demo/example_project/*.ps "$work/project/"
"$program" &
app_pid=$!
sleep 10
settled_shot "$out/standalone.png" && echo "screen saved as $out/standalone.png"
kill -TERM "$app_pid"
wait "$app_pid" && echo "legacy_vemtic_app ended with 0"
app_pid=
queue_note
