#!/usr/bin/env bash
# The README's run commands as a user runs them (scripts/run.sh, scripts/run-line.sh),
# in a copy of the project's scripts whose build is stood in for: cmake and the
# package install only note that they were called, the window only notes where it
# was started, and the line runner is the build's own. What each must do:
#   - run.sh --help (with no display, too) prints its usage and the scenarios, and
#     builds nothing; an option it does not take is refused the same way;
#   - a layout the runner refuses, or that a Ctrl-C comes to, ends run.sh with the
#     runner's status and message before the window, and leaves no folder behind
#     (a --folder that was there stays as it was); run-line.sh the same;
#   - a layout that goes through starts the window in the folder, with Tarnel in it;
#   - every script that builds configures through scripts/configure.sh, and run.sh
#     configures build/ as test.sh does.
#   run-scripts-test.sh RUNNER
set -uo pipefail
runner="$1"
src="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/ferro-run-scripts-XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The project: its scripts and data, with stand-ins for what builds and shows.
root="$work/project"
mkdir -p "$root/scripts" "$root/build/tools/line" "$root/build/src/devenum" "$root/stubs" "$root/tests/acceptance"
cp "$src"/scripts/*.sh "$root/scripts/"
cp "$src/tests/acceptance/window-acceptance.sh" "$root/tests/acceptance/"
ln -s "$src/data" "$root/data"
ln -s "$runner" "$root/build/tools/line/ferrodan-line"
echo "not a library" >"$root/build/src/devenum/libTarnel.so"
calls="$work/calls"
printf '#!/bin/sh\necho "install-deps" >>%s\n' "$calls" >"$root/scripts/install-deps.sh"
for tool in cmake ctest; do
  printf '#!/bin/sh\necho "%s $*" >>%s\n' "$tool" "$calls" >"$root/stubs/$tool"
done
window="$work/window"
printf '#!/bin/sh\necho "$PWD" >%s\n' "$window" >"$root/build/src/ferrodan"
chmod +x "$root/stubs/"* "$root/build/src/ferrodan"
export PATH="$root/stubs:$PATH"
temp="$work/tmp"
mkdir -p "$temp"
export TMPDIR="$temp"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM FERRO_SANITIZE

# Runs a script of the project; its status, output and error in $status, $out, $err.
run() {
  rm -f "$calls" "$window"
  out="$(cd "$work" && "$@" 2>"$work/err")"
  status=$?
  err="$(cat "$work/err")"
}
leftNothing() {
  [ -z "$(ls -A "$temp")" ] || fail "$1: left in the temporary folder: $(ls -A "$temp")"
  rm -rf "${temp:?}"/*
  [ ! -e "$window" ] || fail "$1: the window was started"
}

# --help: the usage and the scenarios, nothing built, no display needed.
run bash "$root/scripts/run.sh" --help
[ "$status" -eq 0 ] || fail "run.sh --help ended with $status: $err"
[[ "$out" == *"usage: scripts/run.sh"* ]] || fail "run.sh --help printed no usage: $out"
for scenario in "$src"/data/scenarios/*.ini; do
  name="$(basename "$scenario" .ini)"
  [[ "$out" == *" $name"* ]] || fail "run.sh --help does not name the scenario $name"
done
[ ! -e "$calls" ] || fail "run.sh --help built: $(cat "$calls")"
leftNothing "run.sh --help"

# Options run.sh does not take: refused before anything is built.
for bad in "--bogus" "--json" "--folder"; do
  run bash "$root/scripts/run.sh" $bad
  [ "$status" -eq 2 ] || fail "run.sh $bad ended with $status"
  [[ "$err" == *"scripts/run.sh: "*"--help lists the options"* ]] || fail "run.sh $bad said: $err"
  [ ! -e "$calls" ] || fail "run.sh $bad built: $(cat "$calls")"
  leftNothing "run.sh $bad"
done

export QT_QPA_PLATFORM=offscreen
# Layouts the runner refuses: its message and status, no window, nothing left.
there="$work/there"
mkdir -p "$there"
echo "the operator's own" >"$there/notes.txt"
for args in "--scenario no-such-line" "--station BurnIn" "--station BurnIn --folder $there" \
  "--station BurnIn --folder $work/made/line"; do
  run bash "$root/scripts/run.sh" $args
  [ "$status" -eq 2 ] || fail "run.sh $args ended with $status: $err"
  [[ "$err" == *"ferrodan-line: "* ]] || fail "run.sh $args did not say why: $err"
  leftNothing "run.sh $args"
  [ "$(ls -A "$there")" = "notes.txt" ] || fail "run.sh $args changed $there: $(ls -A "$there")"
  [ ! -e "$work/made" ] || fail "run.sh $args left the folder it made"
  run bash "$root/scripts/run-line.sh" $args
  [ "$status" -eq 2 ] || fail "run-line.sh $args ended with $status: $err"
  leftNothing "run-line.sh $args"
  [ "$(ls -A "$there")" = "notes.txt" ] || fail "run-line.sh $args changed $there"
  [ ! -e "$work/made" ] || fail "run-line.sh $args left the folder it made"
done

# A Ctrl-C while the folder is laid out: it reaches the script and the runner (one
# process group, as from a terminal); the runner holds it until the layout is
# done, and then neither hands the folder on nor leaves it behind.
interrupting="$work/interrupting-runner"
cat >"$interrupting" <<EOF
#!/usr/bin/env python3
import os, signal, sys
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT})
os.killpg(0, signal.SIGINT)
os.execv("$runner", ["$runner"] + sys.argv[1:])
EOF
chmod +x "$interrupting"
ln -sf "$interrupting" "$root/build/tools/line/ferrodan-line"
run setsid -w bash "$root/scripts/run.sh"
[ "$status" -eq 130 ] || fail "run.sh interrupted in its layout ended with $status: $err"
[[ "$err" == *"stopped by SIGINT"* ]] || fail "run.sh interrupted in its layout said: $err"
leftNothing "run.sh interrupted in its layout"
ln -sf "$runner" "$root/build/tools/line/ferrodan-line"

# A layout that goes through: the window starts in the folder, with Tarnel.
run bash "$root/scripts/run.sh" --scenario healthy-8 --station QC
[ "$status" -eq 0 ] || fail "run.sh ended with $status: $err"
folder="$(find "$temp" -mindepth 1 -maxdepth 1)"
[ -n "$folder" ] && [ -f "$folder/param.ini" ] || fail "run.sh laid out no folder"
[ "$(cat "$window" 2>/dev/null)" = "$folder" ] || fail "the window started as: $(cat "$window" 2>/dev/null)"
[ -f "$folder/Configuration/System/libTarnel.so" ] || fail "Tarnel is not in the folder"
grep -q "^cmake -S . -B build " "$calls" || fail "run.sh did not configure build/: $(cat "$calls")"
runConfigure="$(grep "^cmake -S" "$calls")"
rm -rf "${temp:?}"/*

# Every script that builds configures through configure.sh, and build/ the same
# whichever of run.sh and test.sh comes first.
for script in "$src"/scripts/*.sh; do
  [ "$(basename "$script")" = configure.sh ] && continue
  grep -q "cmake -S" "$script" && fail "$(basename "$script") configures on its own"
done
run bash "$root/scripts/test.sh"
testConfigure="$(grep "^cmake -S" "$calls")"
[ "$runConfigure" = "$testConfigure" ] ||
  fail "run.sh and test.sh configure build/ differently:"$'\n'"  $runConfigure"$'\n'"  $testConfigure"

if [ "$failures" -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "run scripts: every case held"
