#!/usr/bin/env bash
# Builds everything with clang in build-clang/ (the usual build is g++), so that
# code only one compiler accepts is caught, and runs the tests on that build.
# Installs Debian's clang if missing. FERRO_JOBS sets the parallel jobs and
# FERRO_WERROR=ON makes warnings errors, as for scripts/test.sh. The kernel rig
# (a virtual machine, tens of minutes) and the window acceptance (a display
# server) are left to the g++ build of scripts/test.sh; every other test runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if ! command -v clang++ >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends clang
fi
jobs="${FERRO_JOBS:-$(nproc)}"
launcher=()
command -v ccache >/dev/null 2>&1 &&
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DFERRO_WERROR="${FERRO_WERROR:-OFF}" "${launcher[@]}"
cmake --build build-clang -j "$jobs"
cd build-clang
ctest --output-on-failure -j "$jobs" --timeout 900 -LE "kernel|window-acceptance"
