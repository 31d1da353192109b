#!/usr/bin/env bash
# Installs what is needed, builds the line runner and runs one station on a
# simulated line. Arguments go to ferrodan-line (default: the MP station on the
# healthy 8-slot line); `scripts/run-line.sh --help` lists them.
#   scripts/run-line.sh
#   scripts/run-line.sh --scenario mixed-failures --station MP
# A relative path it is given (--folder, --recipes, a scenario file) is taken from
# the folder it is run in: the runner starts there. A run that is refused leaves
# no folder it made behind (a --folder that was there is left as it was).
set -euo pipefail
caller="$(pwd)"
cd "$(dirname "$0")/.."
root="$(pwd)"
bash scripts/install-deps.sh
jobs="${FERRO_JOBS:-$(nproc)}"
bash scripts/configure.sh build >/dev/null
cmake --build build -j "$jobs" --target ferrodan-line
cd "$caller"
exec "$root/build/tools/line/ferrodan-line" "$@"
