#!/usr/bin/env bash
# Installs what is needed, builds the program and starts its window on a simulated
# line, from a scratch tool folder laid out from the sample recipe set (the way
# scripts/run-line.sh lays it out). Options go to the folder's layout (see
# `build/tools/line/ferrodan-line --help`): default the MP station on the healthy
# 8-slot line of tester boards.
#   scripts/run.sh
#   scripts/run.sh --scenario mixed-failures --station QC --mode u2a
#   scripts/run.sh --station QC --folder DIR     (the drives an earlier run left in DIR)
# A folder that goes on keeps its recipe and settings (param.ini as Set Param saved
# it, the station chosen last); --station sets its TestStation and says so.
# A relative path it is given (--folder, --recipes, a scenario file) is taken from
# the folder it is run in.
set -euo pipefail
caller="$(pwd)"
cd "$(dirname "$0")/.."
root="$(pwd)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "scripts/run.sh: there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Run it from a desktop session, or run a station without the window: bash scripts/run-line.sh" >&2
  exit 1
fi

bash scripts/install-deps.sh
jobs="${FERRO_JOBS:-$(nproc)}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target ferrodan ferrodan-line Tarnel

# Paths given relative to the caller's folder are made whole before the options
# are read here and handed on (the layout runs in the project's folder).
fromCaller() { case "$1" in /*) echo "$1" ;; *) echo "$caller/$1" ;; esac; }
scenario="healthy-8"
folder=""
args=("$@")
for ((i = 0; i + 1 < ${#args[@]}; i++)); do
  value="${args[$((i + 1))]}"
  case "${args[$i]}" in
    --folder) value="$(fromCaller "$value")"; folder="$value" ;;
    --recipes) value="$(fromCaller "$value")" ;;
    # A scenario file beside the caller (or any path) is a file; a bare name is a
    # scenario of data/scenarios.
    --scenario)
      if [ -f "$caller/$value" ] || [[ "$value" == */* ]]; then value="$(fromCaller "$value")"; fi
      scenario="$value" ;;
    *) continue ;;
  esac
  args[$((i + 1))]="$value"
  i=$((i + 1))
done

# --folder goes on with a tool folder of an earlier run (its line keeps its drives
# there); without it the window starts in a new one.
if [ -n "$folder" ]; then
  mkdir -p "$folder"
  folder="$(cd "$folder" && pwd)"
else
  folder="$(mktemp -d "${TMPDIR:-/tmp}/ferrodan-XXXXXX")"
fi
build/tools/line/ferrodan-line --prepare "${args[@]}" --folder "$folder" >/dev/null
# The program loads the port-enumeration library from its tool folder.
cp "$(find build/src/devenum -maxdepth 1 -name 'libTarnel.so' | head -n 1)" "$folder/Configuration/System/"

echo "ferrodan: tool folder $folder (simulated line \"$scenario\")"
cd "$folder"
export FERRO_TRANSPORT=sim
export FERRO_SIMSCENARIO="$scenario"
exec "$root/build/src/ferrodan"
