#!/usr/bin/env bash
# Installs what is needed, builds the line runner and runs one station on a
# simulated line. Arguments go to ferrodan-line (default: the MP station on the
# healthy 8-slot line); `scripts/run-line.sh --help` lists them.
#   scripts/run-line.sh
#   scripts/run-line.sh --scenario mixed-failures --station MP
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="${FERRO_JOBS:-$(nproc)}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target ferrodan-line
exec build/tools/line/ferrodan-line "$@"
