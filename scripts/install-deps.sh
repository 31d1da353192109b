#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the simulated line need.
# Safe to run again; skips apt when everything is already there.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libqt6test6 qt6-qpa-plugins libgl-dev
  libudev-dev
  libusbredirparser-dev   # the kernel rig's redirect server (tools/redir)
  e2fsprogs util-linux    # the kernel rigs' guests make their file systems and swap with the host's tools
  libssl-dev libgmp-dev
  unixodbc-dev odbcinst libsqliteodbc
  fonts-dejavu-core
  xvfb xdotool openbox x11-apps python3
  clang-format
  lld
  clang libclang-rt-dev   # the clang build and the fuzz targets with libFuzzer (sanitizer runtimes)
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
