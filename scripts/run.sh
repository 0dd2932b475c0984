#!/usr/bin/env bash
# Installs the packages, builds the system in Release (programs and benchmarks) and runs
# its main job: the furthest-built piece of the system (see README.md, "Running").
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEMTIC_BUILD_TESTS=OFF -DVEMTIC_BUILD_BENCHMARKS=ON
cmake --build "$build" -j "$(nproc)"

# The controller module through a simulated working shift on the host run-time: its summary (the
# trace and the engine line's captures stay in the output folder).
echo "== ctlmodule_scenario: a simulated shift of the controller module"
"$build/bin/ctlmodule_scenario" --minutes "${SCENARIO_MINUTES:-10}" --out "${SCENARIO_DIR:-$build/ctlmodule_scenario}" || true


# The main program under headless Mir: connected to a master peer in a network namespace of its
# own, then standalone with the example project; both screens saved as PNG files.
screens=${SCREENS_DIR:-$build/screens}
echo "== legacy_vemtic_app: screens in $screens"
scripts/app-demo.sh "$build" "$screens"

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

# The configuration service in a temporary root: an EEPROM of a 1280 x 800 display (article
# "91000006"), cameras on 127.0.0.7x, logging stubs first in PATH for the system commands. The
# Python peer prints the service's replies; then the ready flag, the splash link, "/etc/rotation"
# and the screen sizes, and SIGTERM ends it.
echo "== panelcfg: DisplayConfigService in a temporary root"
pc_root=$(mktemp -d)
mkdir -p "$pc_root/var/log/panelcfg" "$pc_root/tmp" "$pc_root/etc/korvalde" "$pc_root/usr/bin" \
  "$pc_root/sys/bus/i2c/devices/2-0050" "$pc_root/stubs" "$pc_root/sys/class/backlight/backlight" \
  "$pc_root/etc/network"
printf 'auto eth0\niface eth0 inet static\n    address 192.168.2.130\n    netmask 255.255.255.0\n    gateway 192.168.2.1\n' \
  > "$pc_root/etc/network/interfaces"
for cmd in amixer can1_on can1_off can2_on can2_off bluetooth_on bluetooth_off fw_setenv ifup ifdown reboot; do
  printf '#!/bin/sh\necho "stub %s: $*" >> "%s/stub_calls"\n' "$cmd" "$pc_root" > "$pc_root/stubs/$cmd"
  chmod +x "$pc_root/stubs/$cmd"
done
echo png > "$pc_root/usr/bin/psplash-800x480_horsk_landscape"
echo png > "$pc_root/usr/bin/psplash-default"
/usr/bin/python3 - "$pc_root" <<'PY'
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
pc_port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
VEMTIC_ROOT="$pc_root" VEMTIC_PORT_62110="$pc_port" PATH="$pc_root/stubs:$PATH" "$build/bin/panelcfg" &
pc_pid=$!
for _ in $(seq 100); do [ -e "$pc_root/tmp/panelcfg_is_ready" ] && break; sleep 0.05; done
/usr/bin/python3 panelcfg/tests/panelcfg_peer.py "$build/src/vemtic_base/source/panelcfg_interface/py" "$pc_port" \
  RequestSystemHwInfo: RequestUserConfig: RequestNetworkConfig: RequestActiveCameraNumbers: \
  RequestCameraAppConfig:camera_num=2 RequestUserData: \
  SetUserConfig:brightness=40,volume=50,width=1280,height=800,display_role=4 SetRunLevelMode:run_level=2 \
  RequestUserConfig: RequestNetworkConfig: || true
echo "ready flag: $([ -e "$pc_root/tmp/panelcfg_is_ready" ] && echo present || echo missing)"
echo "splash link: $(readlink "$pc_root/usr/bin/psplash" | sed "s|^$pc_root||")"
echo "/etc/rotation: $(cat "$pc_root/etc/rotation" 2>/dev/null)"
grep -h '"screen_width"\|"screen_height"' "$pc_root/etc/korvalde/camera_config.json" | tr -d ' ,' | sed 's/^/camera_config.json /'
for f in legacy_vemtic_app.json touch_config.json; do
  [ -e "$pc_root/etc/korvalde/$f" ] && grep -h '"width"\|"height"' "$pc_root/etc/korvalde/$f" | tr -d ' ,' | sed "s/^/$f /"
done
echo "== panelcfg_gui: every page, the keyboard and the user data window (screenshots)"
mkdir -p "$pc_root/opt/korvalde/panelcfg_gui" "$pc_root/var/log"
cp panelcfg_gui/ui/*.glade panelcfg_gui/ui/*.css "$pc_root/opt/korvalde/panelcfg_gui/"
VEMTIC_ROOT="$pc_root" VEMTIC_PORT_62110="$pc_port" PATH="$pc_root/stubs:$PATH" \
  /usr/bin/python3 panelcfg_gui/tests/gui_driver.py --program "$build/bin/panelcfg_gui" \
  --screens "$build/screens" --name panelcfg_gui --out "$pc_root/gui_report.json" --timeout 90 \
  --step page:panelcfg_tab=1 --step shot:display --step page:panelcfg_tab=2 --step shot:cameras \
  --step page:panelcfg_tab=3 --step shot:software --step page:software_tab=1 --step shot:versions \
  --step page:software_tab=2 --step shot:licences --step page:panelcfg_tab=0 \
  --step press:ip_address_btn --step shot:keyboard --step press:btn_keyboard_cancel \
  --step press:btn_user_data --step shot:user_data --step press:btn_user_data_ok || true
echo "panelcfg_gui exit status: $(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["exit_code"])' "$pc_root/gui_report.json" 2>/dev/null)"
kill -TERM "$pc_pid"
pc_status=0
wait "$pc_pid" || pc_status=$?
echo "panelcfg exit status: $pc_status"
echo "recorded commands:"
cat "$pc_root/stub_calls" 2>/dev/null || true
echo "backlight: $(cat "$pc_root/sys/class/backlight/backlight/brightness" 2>/dev/null)"
grep -h 'address' "$pc_root/etc/network/interfaces" | sed 's/^ */interfaces: /'
grep -h '"brightness"\|"display_role"' "$pc_root/etc/korvalde/system_configuration.json" \
  "$pc_root/etc/korvalde/legacy_vemtic_app.json" | tr -d ' ,' | sed 's/^/changed: /'
rm -rf "$pc_root"
# The camera viewer on the fake camera: settings read from the shell, then the viewer under
# headless Mir with both overlays, its screen saved as camera.png (scripts/camera-demo.sh).
bash scripts/camera-demo.sh "$build" "${CAMERA_DIR:-$build/camera}"
# camhub with two fake cameras under headless Mir: viewers started by article code, a Python
# client's commands relayed, the screen saved as camhub.png (scripts/camhub-demo.sh).
bash scripts/camhub-demo.sh "$build" "${CAMERA_DIR:-$build/camera}"

# The main job: the benchmarks of the base library, each against its reference.
for b in "$build"/benchmarks/*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done
