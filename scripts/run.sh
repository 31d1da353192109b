#!/usr/bin/env bash
# Installs what is needed, builds the program and starts its window on a simulated
# line, from a scratch tool folder laid out from the sample recipe set (the way
# scripts/run-line.sh lays it out). Options go to the folder's layout (see
# `scripts/run.sh --help`): default the MP station on the healthy 8-slot line of
# tester boards.
#   scripts/run.sh
#   scripts/run.sh --scenario mixed-failures --station QC --mode u2a
#   scripts/run.sh --station QC --folder DIR     (the drives an earlier run left in DIR)
# A folder that goes on keeps its recipe and settings (param.ini as Set Param saved
# it, the station chosen last); --station sets its TestStation and says so.
# A relative path it is given (--folder, --recipes, a scenario file) is taken from
# the folder it is run in. A layout that is refused or stopped (Ctrl-C) ends the
# script with the runner's message and status, before the window, and leaves no
# folder it made behind (a --folder that was there is left as it was).
set -euo pipefail
caller="$(pwd)"
cd "$(dirname "$0")/.."
root="$(pwd)"

usage() {
  cat <<'TEXT'
usage: scripts/run.sh [--scenario NAME|FILE] [--station NAME] [--mode tester|u2a]
                      [--folder DIR] [--recipes DIR]

Builds the program and starts its window on a simulated line, in a tool folder
laid out for it (by ferrodan-line --prepare):
  --scenario   a scenario of data/scenarios (by name) or a scenario file; default
               healthy-8
  --station    the station the main page starts on (its Test Station list holds
               them all); default MP, or the station a --folder chose last
  --mode       tester boards or USB-to-ATA bridges, for a scenario in mode auto
               (default tester)
  --folder     the tool folder (default a new folder in the temporary folder); a
               folder laid out before goes on with its drives, recipe and settings
  --recipes    the sample recipe set (default data/recipes), laid into a new
               folder only
It needs a desktop session. A layout that is refused or stopped ends it before
the window opens, leaving no folder it made.
TEXT
  printf '\nThe scenarios of data/scenarios: %s\n' \
    "$(find data/scenarios -maxdepth 1 -name '*.ini' -printf '%f\n' | sed 's/\.ini$//' | sort | paste -sd ' ')"
}
refuse() {
  echo "scripts/run.sh: $1 (scripts/run.sh --help lists the options)" >&2
  exit 2
}

# The options are read (and paths given relative to the caller's folder made
# whole: the layout runs in the project's folder) before anything is built.
fromCaller() { case "$1" in /*) echo "$1" ;; *) echo "$caller/$1" ;; esac; }
scenario="healthy-8"
named=""
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --help | -h) usage; exit 0 ;;
    --scenario | --station | --mode | --folder | --recipes)
      [ $# -ge 2 ] || refuse "$1 needs a value"
      value="$2"
      case "$1" in
        --folder) value="$(fromCaller "$value")"; named="$value" ;;
        --recipes) value="$(fromCaller "$value")" ;;
        # A scenario file beside the caller (or any path) is a file; a bare name is
        # a scenario of data/scenarios.
        --scenario)
          if [ -f "$caller/$value" ] || [[ "$value" == */* ]]; then value="$(fromCaller "$value")"; fi
          scenario="$value" ;;
      esac
      args+=("$1" "$value")
      shift 2 ;;
    --json | --prepare | --virtual-time | --transport)
      refuse "$1 is an option of the line runner without the window (scripts/run-line.sh)" ;;
    *) refuse "unknown option \"$1\"" ;;
  esac
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "scripts/run.sh: there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Run it from a desktop session, or run a station without the window: bash scripts/run-line.sh" >&2
  exit 1
fi

bash scripts/install-deps.sh
jobs="${FERRO_JOBS:-$(nproc)}"
bash scripts/configure.sh build >/dev/null
cmake --build build -j "$jobs" --target ferrodan ferrodan-line Tarnel

# --folder goes on with a tool folder of an earlier run (its line keeps its drives
# there); without it the runner makes a new one. The runner prints the folder it
# laid out; a layout it refuses, or that a stop signal came to, removes what it
# made and ends the script here with its status and message.
folder="$(build/tools/line/ferrodan-line --prepare "${args[@]}")" || exit $?
folder="$(cd "$folder" && pwd)"
# Whatever ends the script before the window opens (a Ctrl-C, a failed copy)
# removes the new folder made for it.
made=""
[ -n "$named" ] || made="$folder"
trap '[ -z "$made" ] || rm -rf "$made"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The program loads the port-enumeration library from its tool folder.
cp "$(find build/src/devenum -maxdepth 1 -name 'libTarnel.so' | head -n 1)" "$folder/Configuration/System/"

echo "ferrodan: tool folder $folder (simulated line \"$scenario\")"
cd "$folder"
export FERRO_TRANSPORT=sim
export FERRO_SIMSCENARIO="$scenario"
trap - EXIT INT TERM
exec "$root/build/src/ferrodan"
