#!/usr/bin/env bash
# Builds everything with clang in build-clang/ (the usual build is g++), so that
# code only one compiler accepts is caught, and runs the tests on that build.
# Installs Debian's clang if missing. FERRO_JOBS sets the parallel jobs and
# FERRO_WERROR=ON makes warnings errors, as for scripts/test.sh. The kernel rig
# (a virtual machine, tens of minutes) and the window acceptance (a display
# server) are left to the g++ build of scripts/test.sh; every other test runs. It
# is configured as every script configures its build (scripts/configure.sh).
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
bash scripts/configure.sh build-clang -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-clang -j "$jobs"
cd build-clang
ctest --output-on-failure -j "$jobs" --timeout 900 -LE "kernel|window-acceptance"
