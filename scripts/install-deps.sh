#!/usr/bin/env bash
# Installs every Debian package the whole system needs to build, run and test.
# Does nothing when they are all present already.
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
  echo "install-deps: all packages present"
  exit 0
fi
echo "install-deps: installing ${#missing[@]} packages: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# tshark asks whether ordinary users may capture; the tests only read capture files.
echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
