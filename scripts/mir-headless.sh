#!/usr/bin/env bash
# Starts and stops a headless Wayland compositor (Mir's kiosk shell on a virtual X server),
# which offers wl_compositor, wl_shell and wl_seat like the display's own compositor.
#
#   scripts/mir-headless.sh start <state-dir> [x-display-number] [socket-name] [WxH]
#   scripts/mir-headless.sh stop  <state-dir>
#
# start prints the variables a client needs (XDG_RUNTIME_DIR=..., WAYLAND_DISPLAY=...,
# DISPLAY=...) once the compositor's socket exists, and ends with 1 when the X server or the
# compositor ends first or does not come up within MIR_START_SECONDS (60; a loaded two-core
# machine takes well over ten). The state directory holds the runtime directory and the process ids;
# stop ends Mir before the X server (the other order makes Mir spin for a long time).
set -euo pipefail

cmd=${1:-}
state=${2:-}
if [ -z "$cmd" ] || [ -z "$state" ]; then
  echo "usage: $0 start|stop <state-dir> [x-display-number] [socket-name] [WxH]" >&2
  exit 2
fi

# True while the process runs (an exited process that nobody has reaped yet counts as ended).
alive() {
  local st
  st=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [ -n "$st" ] && [ "${st:0:1}" != "Z" ]
}

# Asks a process to end and kills it when it has not ended after <grace> tenths of a second.
# Mir takes seconds over an orderly shutdown and keeps nothing worth it, so it gets a short grace.
stop_pid() {
  local file=$1 grace=$2 pid
  [ -f "$file" ] || return 0
  pid=$(cat "$file")
  rm -f "$file"
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 $(( grace * 2 ))); do
    alive "$pid" || return 0
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null || true
}

case "$cmd" in
  start)
    xnum=${3:-$(( 200 + $$ % 700 ))}
    socket=${4:-mir-$$}
    size=${5:-1024x768}
    mkdir -p "$state/runtime"
    chmod 0700 "$state/runtime"
    limit=$(( SECONDS + ${MIR_START_SECONDS:-60} ))
    # A display number whose X server is still running (or whose lock file is left over) is
    # skipped. Another X server may still take the number between that check and the start: the
    # X server then ends at once, and the next number is tried. The X server writes its number
    # to the ready file once it takes connections.
    for attempt in $(seq 1 20); do
      while [ -e "/tmp/.X${xnum}-lock" ] || [ -e "/tmp/.X11-unix/X${xnum}" ]; do xnum=$(( xnum + 1 )); done
      : >"$state/xvfb.ready"
      Xvfb ":${xnum}" -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$state/xvfb.ready" >"$state/xvfb.log" 2>&1 &
      echo $! >"$state/xvfb.pid"
      while [ ! -s "$state/xvfb.ready" ] && alive "$(cat "$state/xvfb.pid")" && [ "$SECONDS" -lt "$limit" ]; do
        sleep 0.02
      done
      if [ -s "$state/xvfb.ready" ] || [ "$SECONDS" -ge "$limit" ]; then break; fi
      xnum=$(( xnum + 1 ))
    done
    if [ ! -s "$state/xvfb.ready" ]; then
      echo "mir-headless: no X server came up (last display :${xnum}, try ${attempt}); the end of its log:" >&2
      tail -n 20 "$state/xvfb.log" >&2
      stop_pid "$state/xvfb.pid" 50
      exit 1
    fi
    XDG_RUNTIME_DIR="$state/runtime" DISPLAY=":${xnum}" WAYLAND_DISPLAY="$socket" \
      miral-kiosk --platform-display-libs=mir:x11 --platform-rendering-libs=mir:x11 \
      --x11-output="$size" --show-splash=false \
      --add-wayland-extensions=zwlr_screencopy_manager_v1 --cursor=null >"$state/mir.log" 2>&1 &
    echo $! >"$state/mir.pid"
    while [ "$SECONDS" -lt "$limit" ]; do
      if [ -S "$state/runtime/$socket" ]; then
        echo "XDG_RUNTIME_DIR=$state/runtime"
        echo "WAYLAND_DISPLAY=$socket"
        echo "DISPLAY=:${xnum}"
        exit 0
      fi
      alive "$(cat "$state/mir.pid")" || break
      sleep 0.02
    done
    echo "mir-headless: the compositor did not come up within ${MIR_START_SECONDS:-60} s on :${xnum}; the end of $state/mir.log:" >&2
    tail -n 30 "$state/mir.log" >&2
    stop_pid "$state/mir.pid" 5
    stop_pid "$state/xvfb.pid" 50
    exit 1
    ;;
  stop)
    stop_pid "$state/mir.pid" 5
    stop_pid "$state/xvfb.pid" 50
    ;;
  *)
    echo "usage: $0 start|stop <state-dir> [x-display-number] [socket-name] [WxH]" >&2
    exit 2
    ;;
esac
