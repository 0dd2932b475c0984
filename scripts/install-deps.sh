#!/usr/bin/env bash
# Installs every Debian package the whole system needs to build, run and test, and says in one
# line what it installed and which packages that were installed already apt upgraded on the way
# (a newly installed package may need a newer version of one); apt's and dpkg's own output goes
# to a log file (INSTALL_LOG, default build/install-deps.log). Does nothing when they are all
# present already, and says so in one line.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config
  libboost-dev libboost-filesystem-dev libboost-system-dev libboost-thread-dev
  libboost-program-options-dev libboost-date-time-dev libasio-dev
  libgrpc++-dev libgrpc-dev protobuf-compiler protobuf-compiler-grpc libprotobuf-dev libprotoc-dev
  libprotobuf-c-dev protobuf-c-compiler libzmq3-dev cppzmq-dev
  libcairo2-dev libfreetype-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  libgtkmm-3.0-dev libwayland-dev wayland-protocols libegl-dev libgles-dev
  libegl1-mesa-dev libgles2-mesa-dev libgl1-mesa-dri
  nlohmann-json3-dev libcxxopts-dev libspdlog-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libasound2-dev ccache
  # test tools and benchmark references
  xvfb mir-demos mir-platform-graphics-x mir-platform-graphics-wayland grim imagemagick x11-apps
  xdotool alsa-utils iputils-ping iproute2 util-linux libxml2-utils unzip
  clang-14 libclang-rt-14-dev lld
  python3-grpcio python3-zmq python3-protobuf python3-pil python3-pyte libvterm-dev
  liblua5.4-dev libexpat1-dev ghostscript qpdf
  python3-numpy python3-scipy
  fonts-roboto fonts-dejavu-core fonts-droid-fallback nodejs
  tshark openssl libssl-dev srecord libcrypto++-utils python3-crcmod python3-intelhex
  libubootenv-tool u-boot-tools
  # panelcfg_gui driven through the accessibility tree
  gir1.2-atspi-2.0 at-spi2-core python3-gi dbus
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi
log=${INSTALL_LOG:-$(cd "$(dirname "$0")/.." && pwd)/build/install-deps.log}
mkdir -p "$(dirname "$log")"
: > "$log"
# Every installed package with its version, before and after.
installed() { dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} ${Version}\n' | awk '$1 == "ii" { print $2, $3 }' | LC_ALL=C sort -k1,1; }
before=$(mktemp)
after=$(mktemp)
trap 'rm -f "$before" "$after"' EXIT
installed > "$before"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
status=0
{
  echo "== installing ${#missing[@]} packages: ${missing[*]}"
  # tshark asks whether ordinary users may capture; the tests only read capture files.
  echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
} >> "$log" 2>&1 || status=$?
installed > "$after"
# Packages new in the list, and packages in both lists whose version changed.
new=$(LC_ALL=C join -v 2 "$before" "$after" | awk '{ print $1 }' | sed 's/:[a-z0-9]*$//')
upgraded=$(LC_ALL=C join "$before" "$after" | awk '$2 != $3 { print $1 }' | sed 's/:[a-z0-9]*$//')
count() { if [ -z "$1" ]; then echo 0; else wc -l <<< "$1"; fi; }
if [ "$status" -ne 0 ]; then
  echo "install-deps: apt-get failed (status $status) installing ${missing[*]}; the end of $log:"
  tail -n 20 "$log"
  exit "$status"
fi
packages() { if [ "$1" -eq 1 ]; then echo "1 package"; else echo "$1 packages"; fi; }
n_new=$(count "$new")
line="install-deps: installed $(packages "$n_new") (the ${#missing[@]} missing: ${missing[*]}"
[ "$n_new" -le ${#missing[@]} ] || line+="; $((n_new - ${#missing[@]})) more that they need"
line+=")"
if [ -n "$upgraded" ]; then
  line+="; upgraded $(packages "$(count "$upgraded")") installed before: $(tr '\n' ' ' <<< "$upgraded" | sed 's/ $//')"
else
  line+="; upgraded none of those installed before"
fi
echo "$line; apt's and dpkg's output in $log"
