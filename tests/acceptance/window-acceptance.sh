#!/usr/bin/env bash
# The window in an operator's hands: the program started as scripts/run.sh starts
# it (a tool folder laid out from the sample recipe set, the simulated line), on a
# virtual X server with a small window manager, driven only by real pointer and key
# events (XTest through xdotool) at the places the window reports for its widgets
# (FERRO_WIDGET_MAP, src/ui/app/WidgetMap.h). Each scenario ends with a screenshot
# in the artefact folder.
#
#   tests/acceptance/window-acceptance.sh <build dir> <artefact dir>
#
# Exit status 0 all scenarios passed, 1 one failed, 77 skipped (no X server, window
# manager or xdotool here: the reason is printed).
set -uo pipefail

build="$(cd "${1:?build dir}" && pwd)"
shots="${2:?artefact dir}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
mkdir -p "$shots"
shots="$(cd "$shots" && pwd)"

skip() {
  echo "SKIPPED: $*"
  exit 77
}
# A scenario that cannot run here: said, and the run is skipped when none ran.
skipped=0
skip_scenario() {
  echo "  SKIPPED [$scenario]: $*"
  skipped=$((skipped + 1))
}
for tool in Xvfb openbox xdotool xwd python3; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (Debian packages xvfb, openbox, xdotool, x11-apps; scripts/install-deps.sh installs them)"
done
program="$build/src/ferrodan"
runner="$build/tools/line/ferrodan-line"
tarnel="$(find "$build/src/devenum" -maxdepth 1 -name 'libTarnel.so' | head -n 1)"
[ -x "$program" ] && [ -x "$runner" ] && [ -n "$tarnel" ] || skip "the program, the line runner or Tarnel is not built in $build"

work="$(mktemp -d "${TMPDIR:-/tmp}/ferrodan-acceptance-XXXXXX")"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The X server picks a free display and writes its number on fd 3.
Xvfb -displayfd 3 -screen 0 1366x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
# (A minute at most, on the clock: a loaded machine starts it late.)
xvfb_until=$((SECONDS + 60))
until [ -s "$work/display" ] || [ "$SECONDS" -ge "$xvfb_until" ]; do sleep 0.1; done
[ -s "$work/display" ] || skip "the X server did not start: $(tail -n 3 "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

failures=0
scenario=""
map=""
app_pid=""
fail() {
  echo "FAIL [$scenario]: $*"
  failures=$((failures + 1))
  shoot "$scenario-failed"
}
# The screen, with each of the program's windows laid over it, the biggest first
# (the screen's own dump leaves the windows the window manager holds black).
shoot() {
  local layers=() id x y w h
  # A window that goes away while the root is dumped can make the X server refuse
  # the dump (BadColor on its colormap): dump again rather than lose the picture.
  local try
  for try in 1 2 3; do
    xwd -root -silent >"$work/screen.xwd" 2>"$work/screen.err" && break
    sleep 0.2
  done
  if [ -n "$app_pid" ] && running; then
    while read -r _ id x y w h; do
      xwd -id "$id" -silent >"$work/win-$id.xwd" 2>/dev/null && layers+=("$x,$y,$work/win-$id.xwd")
    done < <(for id in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
      xwininfo -id "$id" 2>/dev/null | awk -v id="$id" '
        /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /Width:/ { w = $NF } /Height:/ { h = $NF }
        END { if (w > 1 && h > 1) print w * h, id, x, y, w, h }'
    done | sort -rn)
  fi
  local status=0
  python3 "$here/xwd2png.py" "$shots/$1.png" "$work/screen.xwd" "${layers[@]}" || status=$?
  # A dump taken while the window repaints (a box just closed) can be blank: one
  # more, a moment later, before the picture is called empty.
  if [ "$status" = 3 ] && [ "${2:-}" != again ] && [ -n "$app_pid" ] && running; then
    sleep 1
    shoot "$1" again
    return
  fi
  case $status in
    0) echo "  screenshot $1.png" ;;
    # Nothing of the window on the screen. (A failure's own screenshot only says so,
    # and so does one the program ended during: its end is judged by ended_well.)
    3) if [[ "$1" == *-failed ]] || { [ -n "$app_pid" ] && ! running; }; then
         echo "  screenshot $1.png: one solid colour (the program had ended)"
       else
         fail "the screenshot $1.png is one solid colour"
       fi ;;
    *) fail "the screenshot $1.png could not be taken" ;;
  esac
}

# --- the widget map ---------------------------------------------------------
# widget <name> <class> <x y w h> <enabled> <text>; window <title> <class> <x y w h> <modal>
field() {  # field <name> <column>: a column of the named widget
  awk -F'\t' -v n="$1" -v c="$2" '$1 == "widget" && $2 == n { print $c; exit }' "$map" 2>/dev/null
}
center_of() {  # prints "x y" of the line's place column
  awk '{ printf "%d %d\n", $1 + int($3 / 2), $2 + int($4 / 2) }'
}
place_named() { field "$1" 4 | center_of; }
place_text() {  # place_text <class> <text>: the first widget of that class showing the text
  awk -F'\t' -v k="$1" -v t="$2" '$1 == "widget" && $3 == k { gsub(/&/, "", $6); if ($6 == t) { print $4; exit } }' "$map" |
    center_of
}
place_tab() { awk -F'\t' -v t="$1" '$1 == "tab" && $2 == t { print $3; exit }' "$map" | center_of; }
tab_current() { awk -F'\t' -v t="$1" '$1 == "tab" && $2 == t && $4 == 1 { found = 1 } END { exit !found }' "$map"; }
show_tab() {  # show_tab <caption>: its page chosen, and the map showing it
  click_at "$(place_tab "$1")" || { fail "no tab $1"; return 1; }
  wait_for 5 tab_current "$1" || { fail "the tab $1 did not open"; return 1; }
}
modal_box() { awk -F'\t' '$1 == "window" && $3 == "QMessageBox" { found = 1 } END { exit !found }' "$map"; }
# A message box is up and laid out (its buttons are in the map).
box_up() { modal_box && [ -n "$(box_button OK)$(box_button Yes)" ]; }
# A message box that is due: waited for, then given a moment to be painted.
box_shown() {
  wait_for "$1" box_up || return 1
  sleep 0.7
}
# A message box that may come, or the state that says none will (the command's
# work done): box_unless <seconds> <command...> ends on whichever the map shows
# first, true when it is a box.
box_or() { box_up || "$@"; }
box_unless() {
  local limit="$1"
  shift
  wait_for "$limit" box_or "$@" && box_up || return 1
  sleep 0.7
}
box_button() {  # the message box's own button (another dialog may show one alike)
  awk -F'\t' -v t="$1" '$1 == "window" { inside = ($3 == "QMessageBox") }
    inside && $1 == "widget" && $3 == "QPushButton" { gsub(/&/, "", $6); if ($6 == t) { print $4; exit } }' "$map" | center_of
}
box_text() { field qt_msgbox_label 6; }
window_of() { awk -F'\t' -v k="$1" '$1 == "window" && $3 == k { found = 1 } END { exit !found }' "$map"; }
# A wait ends on what it waits for; its limit is a hang guard only, on the clock
# (a count of polls grows with the load, as each poll does), and at least a
# minute or three times the seconds given, which a loaded machine meets. A wait
# for something that may not come ends on the state that says it will not
# (box_unless). A sanitizer build runs the window several times slower: its limits
# grow by the factor the build gives (FERRO_ACCEPTANCE_WAIT_SCALE,
# tests/CMakeLists.txt).
wait_scale="${FERRO_ACCEPTANCE_WAIT_SCALE:-1}"
wait_for() {  # wait_for <seconds> <command...>
  local limit=$(($1 * 3))
  [ "$limit" -ge 60 ] || limit=60
  local until=$((SECONDS + limit * wait_scale))
  shift
  while :; do
    "$@" && return 0
    [ "$SECONDS" -lt "$until" ] || return 1
    sleep 0.2
  done
}
enabled() { [ "$(field "$1" 5)" = "1" ]; }
disabled() { [ "$(field "$1" 5)" = "0" ]; }
click_at() {
  [ -n "$1" ] || return 1
  # A move onto the place the pointer is already at sends no motion, and --sync
  # would wait for one (seconds).
  if [ "$(xdotool getmouselocation 2>/dev/null | awk '{ sub("x:", "", $1); sub("y:", "", $2); print $1, $2 }')" != "$1" ]; then
    # shellcheck disable=SC2086
    xdotool mousemove --sync $1
  fi
  sleep 0.15
  xdotool click 1
  sleep 0.3
}
# A widget of a page just shown is in the map at its next rewrite (five a second,
# later on a loaded or sanitizer-slowed window): it is waited for.
named_shown() { [ -n "$(place_named "$1")" ]; }
click() {
  wait_for 5 named_shown "$1"
  click_at "$(place_named "$1")" || fail "no widget named $1 on the screen"
}
# A drop-down list opened by a click: its keys go to the list only once it is up
# (before that an Up or Down changes the box and Return presses the page's
# default button, Scan).
open_list() {
  click "$1"
  wait_for 5 window_of QComboBoxPrivateContainer || fail "the list $1 did not open"
}
click_text() { click_at "$(place_text "$1" "$2")" || fail "no $1 \"$2\" on the screen"; }
key() { xdotool key "$@"; sleep 0.3; }
# A check box takes a click on its box or its text, not on the rest of its row.
click_check() {
  local at
  at="$(field "$1" 4)"
  [ -n "$at" ] || { fail "no check box $1 on the screen"; return 1; }
  click_at "$(awk '{ printf "%d %d\n", $1 + 7, $2 + int($4 / 2) }' <<<"$at")"
}
click_check_text() {  # click_check_text <caption>: the check box showing it
  local at
  at="$(awk -F'\t' -v t="$1" '$1 == "widget" && $3 == "QCheckBox" && index($6, t " [") == 1 { print $4; exit }' "$map")"
  [ -n "$at" ] || { fail "no check box \"$1\" on the screen"; return 1; }
  click_at "$(awk '{ printf "%d %d\n", $1 + 7, $2 + int($4 / 2) }' <<<"$at")"
}
checked_text() { awk -F'\t' -v t="$1" '$1 == "widget" && index($6, t " [x]") == 1 { found = 1 } END { exit !found }' "$map"; }
type_into() {  # type_into <name> <text>: replaces the edit's text
  click "$1"
  key ctrl+a
  xdotool type --delay 20 "$2"
  sleep 0.4
}
# The place of a widget of one window: in_window <window title> <class> <text>.
in_window() {
  awk -F'\t' -v w="$1" -v k="$2" -v t="$3" '$1 == "window" { inside = ($2 == w) }
    inside && $1 == "widget" && $3 == k { gsub(/&/, "", $6); if ($6 == t) { print $4; exit } }' "$map" | center_of
}
# The widget of a class on the row of a label: in_row <window title> <label> <class>.
in_row() {
  awk -F'\t' -v w="$1" -v l="$2" -v k="$3" '$1 == "window" { inside = ($2 == w) }
    inside && $1 == "widget" && $3 == "QLabel" && $6 == l { split($4, p, " "); y = p[2] }
    inside && $1 == "widget" && $3 == k { split($4, q, " "); if (y != "" && q[2] == y) { print $4; exit } }' "$map" | center_of
}
window_titled() { awk -F'\t' -v t="$1" '$1 == "window" && $2 == t { found = 1 } END { exit !found }' "$map"; }
# Opens a result page's "Disk :" list by its arrow (its text part is an edit) and
# takes a slot from it.
choose_first_disk() {
  local at
  at="$(field disk 4)"
  [ -n "$at" ] || { fail "no disk list on the page"; return 1; }
  click_at "$(awk '{ printf "%d %d\n", $1 + $3 - 8, $2 + int($4 / 2) }' <<<"$at")"
  wait_for 5 window_of QComboBoxPrivateContainer || { fail "the disk list did not open"; return 1; }
  key Down Return
}
disk_text() { field disk 6; }
button_state() { awk -F'\t' -v t="$1" '$1 == "widget" && $3 == "QPushButton" && $6 == t { print $5; exit }' "$map"; }
page_status() { awk -F'\t' '$1 == "widget" && $3 == "ctl::CColorEdit" { print $6; exit }' "$map"; }
ini_value() {  # ini_value <file> <key>: its first value
  awk -F= -v k="$2" '$1 == k { v = substr($0, length(k) + 2); sub(/\r$/, "", v); print v; exit }' "$1"
}
# Every settings file of a tool folder with its checksum: what "changes nothing" compares.
folder_sums() { (cd "$1" && find . -name '*.ini' -o -name '*.cfg' | LC_ALL=C sort | xargs md5sum); }
answer_box() {  # answer_box <button text>: the message box's button
  local asked
  asked="$(box_text)"
  click_at "$(box_button "$1")" || fail "the message box has no \"$1\""
  # Gone, or followed at once by another box.
  wait_for 5 eval '! modal_box || [ "$(box_text)" != "$asked" ]' || fail "the message box stayed open"
}
running() { kill -0 "$app_pid" 2>/dev/null; }
maximised() {  # the program's main window spans the screen's width in the map
  awk -F'\t' -v w="$(xdotool getdisplaygeometry | cut -d' ' -f1)" '
    $1 == "window" && $3 == "app::CPropertySheetWithLogoDlg" { split($4, g, " "); if (g[3] == w) found = 1 }
    END { exit !found }' "$map"
}
# The program has ended: it must have ended well, with its exit status (0 unless
# another is given) and no report of a sanitizer (a crash at exit, a race or a leak
# shows only here) in its output (the scenario's unless another is given).
ended_well() {  # ended_well [<exit status> [<output file>]]
  local expected="${1:-0}" out="${2:-$work/$scenario.out}" status=0 reports
  wait "$app_pid" 2>/dev/null || status=$?
  [ "$status" -eq "$expected" ] || fail "the program ended with exit status $status, not $expected: $(tail -n 5 "$out")"
  reports="$(grep -cE '^(WARNING: ThreadSanitizer|SUMMARY: [A-Za-z]+Sanitizer)|==[0-9]+==ERROR: |runtime error: ' "$out")"
  [ "$reports" -eq 0 ] || fail "the program left $reports sanitizer report line(s) in $out:
$(grep -m 5 -E '^(WARNING: ThreadSanitizer|SUMMARY: )|==[0-9]+==ERROR: |runtime error: ' "$out")"
}
# The Scan just clicked has ended: every message box it showed (the tester
# warnings, the disks left alone) answered OK and named. The tester Scan runs on
# the window's thread, which rewrites the map only from a box's own loop or once
# the Scan is done, and the click comes before the map's timer in the window's
# loop. So the Scan is over once the map has been rewritten three times in a row
# with no box and Scan on: the third is well after the click was handled.
map_stamp() { stat -c '%i %.9Y' "$map" 2>/dev/null; }
quiet_rewrites=0
quiet_stamp=""
box_or_quiet() {  # a box is up, or the map was rewritten three times without one
  local before after
  before="$(map_stamp)"
  cp "$map" "$work/map-snapshot" 2>/dev/null || return 1
  after="$(map_stamp)"
  [ "$before" = "$after" ] || return 1
  map="$work/map-snapshot" box_up && return 0
  # The bridges' Scan waits on the drives off the window's thread, Scan off
  # meanwhile; its boxes come once Scan is on again, from the same handler.
  map="$work/map-snapshot" enabled scan || { quiet_rewrites=0; return 1; }
  if [ "$after" != "$quiet_stamp" ]; then
    quiet_stamp="$after"
    quiet_rewrites=$((quiet_rewrites + 1))
  fi
  [ "$quiet_rewrites" -ge 3 ]
}
dismiss_boxes() {
  while :; do
    quiet_stamp="$(map_stamp)"
    quiet_rewrites=0
    wait_for 120 box_or_quiet || { fail "the Scan did not end"; return 1; }
    box_up || return 0
    sleep 0.7
    echo "  message: $(box_text)"
    answer_box OK
  done
}

# Prints "ready", then "renamed" each time a file of that name is renamed into
# the folder (the program writes its files whole, through a rename): every
# writing counted, however soon the next comes.
watch_renames() {  # watch_renames <folder> <name> (run in the background: its pid is the watcher's)
  exec python3 -c 'import ctypes, os, struct, sys
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init1(0)
if fd < 0 or libc.inotify_add_watch(fd, sys.argv[1].encode(), 0x80) < 0:  # IN_MOVED_TO
    sys.exit("inotify: " + os.strerror(ctypes.get_errno()))
print("ready", flush=True)
while True:
    events, at = os.read(fd, 65536), 0
    while at < len(events):
        size = struct.unpack_from("iIII", events, at)[3]
        if events[at + 16:at + 16 + size].rstrip(b"\0").decode() == sys.argv[2]:
            print("renamed", flush=True)
        at += 16 + size' "$@"
}

# --- the program, as scripts/run.sh starts it --------------------------------
start_program() {  # start_program <scenario> <station> <mode>
  local folder="$work/$scenario"
  "$runner" --prepare --folder "$folder" --scenario "$1" --station "$2" --mode "$3" >/dev/null ||
    { fail "the tool folder could not be laid out"; return 1; }
  launch_program "$1"
}
# The window started again on its folder as the README restarts it
# (`scripts/run.sh --scenario <scenario> --folder DIR`: no station, no mode); what
# the layout said goes to $work/restart.err.
restart_program() {  # restart_program <scenario>
  "$runner" --prepare --scenario "$1" --folder "$work/$scenario" >/dev/null 2>"$work/restart.err" ||
    { fail "the tool folder could not be laid out again: $(cat "$work/restart.err")"; return 1; }
  launch_program "$1"
}
launch_program() {  # launch_program <scenario>: the program in the laid-out folder
  local folder="$work/$scenario"
  cp "$tarnel" "$folder/Configuration/System/"
  map="$folder/widgets.txt"
  rm -f "$map"  # a program started before in this folder left its own
  (cd "$folder" && FERRO_TRANSPORT=sim FERRO_SIMSCENARIO="$1" \
    FERRO_WIDGET_MAP="$map" exec "$program" >"$work/$scenario.out" 2>&1) &
  app_pid=$!
  pids+=("$app_pid")
  wait_for 30 eval '[ -n "$(place_named start)" ]' || { fail "the window did not come up"; return 1; }
  # The window manager maximises it: a click before the map shows it across the
  # screen lands on the place it had first (seconds later in a sanitizer build).
  wait_for 30 maximised || { fail "the window was not maximised: $(grep -m 1 '^window' "$map")"; return 1; }
  sleep 1  # the places settle

}
# The window that holds the keyboard, named: its id, title and process.
focus_owner() {
  local id
  id="$(xdotool getwindowfocus 2>/dev/null)" || { echo "no window"; return; }
  echo "window $id \"$(xdotool getwindowname "$id" 2>/dev/null)\" of process $(xdotool getwindowpid "$id" 2>/dev/null || echo "unknown")"
}
# Asks the program to close as an operator does: Alt+F4, which the window manager
# turns into a close request to the window that holds the keyboard. Where the key
# went is kept for close_unanswered.
close_request() {
  close_focus="$(focus_owner)"
  key alt+F4
}
# Why a close request got no answer, for the failure: where the key went, the
# program's own windows, and what its window map shows.
close_unanswered() {
  local windows
  windows="$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | tr '\n' ' ')"
  echo "the close request went to the $close_focus (the program $app_pid has windows ${windows:-none};" \
    "its map: $(awk -F'\t' '$1 == "window" { printf "%s%s (%s, modal %s)", sep, $2, $3, $5; sep = "; " }' "$map" 2>/dev/null))"
}
stop_program() {
  if running; then
    close_request
    wait_for 10 eval '! running' || {
      fail "the program did not close when idle: $(close_unanswered)"
      kill "$app_pid"
      return
    }
    ended_well
  fi
}
identified() {  # identified <count>: waits until every slot box shows its drive
  wait_for 30 eval '[ "$(for s in $(seq '"$1"'); do [ -n "$(field status$s 6)" ] && echo x; done | wc -l)" = '"$1"' ]' ||
    { fail "not every slot shows its drive after Scan"; return 1; }
  sleep 0.5
}
slot_boxes() {  # slot_boxes <count>: "<slot> <box text>" lines
  for s in $(seq "$1"); do echo "$s $(field "status$s" 6)"; done
}
# A copy of a sample scenario with every duration of its drives times a scale, in
# the work folder: scaled_line <scenario> <scale> prints its path.
scaled_line() {
  local to="$work/$1-scaled.ini"
  awk -v scale="$2" '{ print } /^\[line\]/ { print "time_scale = " scale }' "$root/data/scenarios/$1.ini" >"$to"
  echo "$to"
}
# The runner's verdicts for the same line, on virtual time: "<slot> pass|fail".
expected_verdicts() {
  "$runner" --scenario "$1" --station "$2" --mode "$3" --virtual-time --json 2>/dev/null |
    python3 -c 'import json,sys
for s in json.load(sys.stdin)["slots"]:
    print(s["slot"], s["verdict"])'
}
# Every slot box against the runner: a pass shows "Pass...", a failure "<slot>*<code>".
# A drive that drops off the bus during the run (slot 11 of mixed-failures) keeps
# its verdict. EMPTY_OK may name slots whose empty box is their due; a board whose
# flaky link fails the Scan's tester query (no board found: the slot's button loses
# its number and the slot does not run) is allowed for every slot.
check_verdicts() {  # check_verdicts <scenario> <station> <mode>
  local expected box
  expected="$(expected_verdicts "$@")"
  [ -n "$expected" ] || { fail "the line runner gave no verdicts"; return; }
  while read -r slot verdict; do
    box="$(field "status$slot" 6)"
    if [ -z "$box" ] && [ -z "$(field "slot$slot" 6)" ]; then
      echo "  slot $slot: no board found by the Scan (empty caption), not run"
      continue
    fi
    if [ -z "$box" ] && [[ " ${EMPTY_OK:-} " == *" $slot "* ]]; then
      echo "  slot $slot: empty box (drive left the bus, or board not found by the Scan)"
      continue
    fi
    case "$verdict" in
      pass) [[ "$box" == Pass* ]] || fail "slot $slot should pass, its box shows \"$box\"" ;;
      fail) [[ "$box" == "$slot*"* ]] || fail "slot $slot should fail, its box shows \"$box\"" ;;
      *) [[ "$box" != Pass* ]] || fail "slot $slot had no drive, its box shows \"$box\"" ;;
    esac
  done <<<"$expected"
}
boxes_saying() {  # boxes_saying <count> <pattern>: the slots whose box text matches
  slot_boxes "$1" | grep -E "$2" | cut -d' ' -f1 | xargs
}
run_to_end() {  # Start was pressed: waits for the run's end
  wait_for 10 disabled start || { fail "Start did not go off"; return 1; }
  wait_for 240 enabled start || { fail "the run did not end"; return 1; }
  sleep 0.5
}

# --- scenarios -----------------------------------------------------------------
passing_line_tester() {
  scenario="passing-line-tester"
  echo "scenario $scenario"
  # The run on the line's own times a tenth as long, as line_by_stations.
  local line
  line="$(scaled_line healthy-8 0.1)"
  start_program "$line" MP tester || return
  # The station: another one chosen on the page shows its mode and is written for
  # the next start; MP again for the run.
  open_list station
  key Down Down Down Return
  wait_for 3 eval '[ "$(field station 6)" = "QC" ]' || fail "the station list shows \"$(field station 6)\", not QC"
  [ -n "$(place_text ctl::CColorEdit "QC Mode")" ] || fail "the mode box does not show QC Mode"
  [ "$(ini_value "$work/$scenario/Configuration/System/MPToolSetting.ini" TestStation)" = "QC" ] ||
    fail "the chosen station was not written"
  shoot "station-qc-chosen"
  open_list station
  key Up Up Up Return
  wait_for 3 eval '[ -n "$(place_text ctl::CColorEdit "MP Mode")" ]' || fail "the mode box does not show MP Mode again"
  # Start before any Scan: told so, nothing runs.
  click start
  box_shown 5 || { fail "Start without drives showed no message"; return; }
  [[ "$(box_text)" == "No drive to test."* ]] || fail "unexpected message: $(box_text)"
  shoot "start-without-drives"
  answer_box OK
  [ "$(field total 6)" = "0" ] || fail "the counts changed"
  click scan
  dismiss_boxes
  click start
  # The focus stays off the count boxes while Start is off.
  run_to_end || return
  check_verdicts "$line" MP tester
  [ "$(field total 6)" = "8" ] || fail "Total shows $(field total 6), not 8"
  shoot "passing-line-tester-after-run"
  # The slot's result dialog, then the Error Code List and SN Setting dialogs.
  click slot1
  wait_for 5 window_of mainpage::CTestMessageDlg || fail "slot 1's result dialog did not open"
  shoot "slot-result-dialog"
  key Escape
  click errorList
  wait_for 5 window_of mainpage::CErrorCodeListDlg || fail "the Error Code List did not open"
  shoot "error-code-list"
  key Escape
  click snEdit
  wait_for 5 window_of mainpage::CSnSettingDlg || fail "the SN Setting dialog did not open"
  shoot "sn-setting-dialog"
  key Escape
  wait_for 5 eval '! window_of mainpage::CSnSettingDlg' || fail "a dialog stayed open"
  # Reset zeroes the counts.
  click reset
  # The widget map is rewritten five times a second: wait for it to show the reset.
  wait_for 3 eval '[ "$(field total 6)/$(field good 6)/$(field bad 6)" = "0/0/0" ]' ||
    fail "Reset left $(field total 6)/$(field good 6)/$(field bad 6)"
  shoot "after-reset"
  # Sixteen slots.
  open_list slotNumber
  key Down Return
  wait_for 5 named_shown status16 || fail "slot 16 is not shown after choosing 16 slots"
  shoot "sixteen-slots"
  # The other pages after the run.
  for tab in "Set Param" "RDT Result" "Later Bad Result" "Bad Table"; do
    click_at "$(place_tab "$tab")" || fail "no tab $tab"
    sleep 0.8
    shoot "page-${tab// /-}"
  done
  click_at "$(place_tab "Main Function")"
  stop_program
}

# The passing line on bridges, and each result page on its drives: the burn-in's
# data (RDT Result, its block map) before the MP run, the MP run's after it.
passing_line_u2a() {
  scenario="passing-line-u2a"
  echo "scenario $scenario"
  # The runs on the line's own times a tenth as long, as line_by_stations.
  local line
  line="$(scaled_line healthy-8 0.1)"
  start_program "$line" MP u2a || return
  click scan
  identified 8 || return
  click_at "$(place_tab "RDT Result")"
  wait_for 5 eval '[ "$(disk_text)" = 1 ]' || fail "the RDT Result page shows disk \"$(disk_text)\", not 1"
  click_text QPushButton "Show Result"
  wait_for 60 eval '[ -n "$(page_status)" ]' || fail "the RDT Result page showed no result"
  [ "$(page_status)" = "Pass" ] || fail "the RDT Result page shows \"$(page_status)\""
  sleep 1
  shoot "rdt-result-slot-1"
  click_text QPushButton "Block Map"
  wait_for 5 window_of results::CBlockMapDlg || fail "the block map did not open"
  sleep 1
  shoot "block-map-slot-1"
  key Escape
  wait_for 5 eval '! window_of results::CBlockMapDlg' || fail "the block map stayed open"
  show_tab "Main Function"
  click start
  run_to_end || return
  check_verdicts "$line" MP u2a
  [ "$(field total 6)" = "8" ] || fail "Total shows $(field total 6), not 8"
  shoot "passing-line-u2a-after-run"
  click_at "$(place_tab "Later Bad Result")"
  wait_for 5 eval '[ "$(disk_text)" = 1 ]' || fail "the Later Bad Result page shows disk \"$(disk_text)\", not 1"
  click_text QPushButton "Show Result"
  wait_for 60 eval '[ -n "$(page_status)" ]' || fail "the Later Bad Result page showed no result"
  [ "$(page_status)" = "Pass" ] || fail "the Later Bad Result page shows \"$(page_status)\""
  sleep 1
  shoot "later-bad-result-slot-1"
  show_tab "Bad Table"
  choose_first_disk
  wait_for 3 eval '[ -n "$(disk_text)" ]' || fail "the Bad Table page took no disk from its list"
  click_text QPushButton "Get BBT"
  # The page's buttons are off while it reads the drive's table.
  wait_for 10 eval '[ "$(button_state "Get BBT")" = 0 ]' || fail "Get BBT did not start"
  wait_for 120 eval '[ "$(button_state "Get BBT")" = 1 ]' || fail "Get BBT did not end"
  [[ "$(page_status)" == Pass* ]] || fail "Get BBT shows \"$(page_status)\""
  sleep 0.5
  shoot "bad-table-after-get-bbt"
  click_at "$(place_tab "Main Function")"
  stop_program
}

mixed_line_u2a() {
  scenario="mixed-line-u2a"
  echo "scenario $scenario"
  start_program mixed-failures MP u2a || return
  click scan
  identified 16 || return
  click start
  wait_for 10 disabled start || { fail "Start did not go off"; return; }
  # The mask and SN Edit are off for the pass; Escape leaves the window and the run.
  disabled flashIdMask || fail "the Flash ID Mask is on during the pass"
  disabled snEdit || fail "SN Edit is on during the pass"
  shoot "mixed-line-u2a-during-run"
  key Escape
  sleep 0.5
  running || { fail "Escape ended the program"; return; }
  # Start was seen off above; on a loaded machine the pass may be over by now.
  wait_for 240 enabled start || { fail "the run did not end"; return; }
  sleep 0.5
  check_verdicts mixed-failures MP u2a
  shoot "mixed-line-u2a-after-run"
  click slot2
  wait_for 5 window_of mainpage::CTestMessageDlg || fail "slot 2's result dialog did not open"
  sleep 0.7
  shoot "mixed-line-u2a-slot-2-result"
  key Escape
  stop_program
}

mixed_line_tester() {
  scenario="mixed-line-tester"
  echo "scenario $scenario"
  start_program mixed-failures MP tester || return
  click scan
  dismiss_boxes
  # The Flash ID dialog of slot 6, whose CE 1 carries another flash.
  click_check_text "Scan all ID"
  wait_for 3 checked_text "Scan all ID" || fail "Scan all ID did not switch on"
  click slot6
  # The dialog reads the drive's IDs before it shows (and the map is rewritten only
  # after that): on a loaded machine that takes well over ten seconds.
  wait_for 60 window_of mainpage::CFlashIdDlg || { fail "slot 6's Flash ID dialog did not open"; return; }
  sleep 0.7
  awk -F'\t' '$1 == "widget" && $3 == "QLabel" && $6 ~ /^CH0: 1/ { found = 1 } END { exit !found }' "$map" ||
    fail "the Flash ID dialog does not name CE 1 of channel 0"
  shoot "flash-id-dialog-slot-6"
  key Escape
  wait_for 5 eval '! window_of mainpage::CFlashIdDlg' || fail "the Flash ID dialog stayed open"
  click_check_text "Scan all ID"
  click start
  run_to_end || return
  check_verdicts mixed-failures MP tester
  shoot "mixed-line-tester-after-run"
  stop_program
}

# A run without end (TestInFinity): closing asks; No keeps the run; Yes stops
# every slot and the program closes when the run has ended.
close_during_run() {
  scenario="close-during-run"
  echo "scenario $scenario"
  start_program healthy-8 EraseAll tester || return
  sed -i 's/^TestInFinity=0/TestInFinity=1/' "$work/$scenario/param.ini"
  click scan
  dismiss_boxes
  click start
  wait_for 10 disabled start || { fail "Start did not go off"; return; }
  close_request
  box_shown 20 || { fail "closing during the run asked nothing: $(close_unanswered)"; return; }
  [[ "$(box_text)" == *"Stop every slot and close the program?"* ]] || fail "unexpected question: $(box_text)"
  shoot "close-during-run-question"
  answer_box No
  sleep 1
  running && disabled start || fail "No did not keep the run"
  # No is the default: a Return meant for something else keeps the run.
  close_request
  box_shown 20 || { fail "the second close asked nothing: $(close_unanswered)"; return; }
  key Return
  wait_for 5 eval '! modal_box' || fail "Return did not answer the question"
  sleep 1
  running && disabled start || fail "Return ended the run (Yes was the default)"
  close_request
  box_shown 20 || { fail "the third close asked nothing: $(close_unanswered)"; return; }
  answer_box Yes
  wait_for 120 eval '! running' || { fail "the program did not close after the run was stopped"; return; }
  ended_well
}

# A stop that takes a while: every slot's drive answers its commands slowly once
# the pass is under way (a scenario of the healthy line with a delay rule), so
# after the close question's Yes the window stays up while the slots end. The
# page shows that the run is stopping: no slot box still says "Testing".
stop_in_progress() {
  scenario="stop-in-progress"
  echo "scenario $scenario"
  local slow="$work/slow-pass.ini" testing=' ([0-9]+[*])?Testing$' asked shown
  { cat "$root/data/scenarios/healthy-8.ini"; echo "fault = vendor=0x13 at=2 times=always -> delay=10000"; } >"$slow"
  start_program "$slow" MP tester || return
  click scan
  dismiss_boxes
  click start
  wait_for 10 disabled start || { fail "Start did not go off"; return; }
  # Every slot under test and into its slow commands: a slot says Testing from its
  # 3 s start pause on, and one stopped before its first slow command ends at once
  # (with all of them, the window). Each slot's report names the run's CE map just
  # before the slow ones.
  wait_for 60 eval '[ "$(boxes_saying 8 "$testing" | wc -w)" = 8 ]' || { fail "not every slot says Testing"; return; }
  wait_for 120 eval '[ "$(find "$work/$scenario" -path "*/D_Reports/*_Report.txt" -exec grep -l "^ *Run info CE map=" {} + | wc -l)" = 8 ]' ||
    { fail "not every slot's report reached the pass's slow commands"; return; }
  close_request
  box_shown 20 || { fail "closing during the run asked nothing: $(close_unanswered)"; return; }
  answer_box Yes
  asked=$SECONDS
  sleep 0.5
  running || { fail "the program closed at once: no stop in progress to be seen"; return; }
  # The boxes as the screenshot shows them (the window goes as soon as the slots end),
  # once the map shows the stop (a slowed window rewrites it later). On a loaded
  # machine the slots may all have stopped (the stop's code, H_S01 = 0xB00) before
  # the map showed them stopping: a box then says one or the other, never Testing.
  wait_for 10 eval 'running && [ -n "$(boxes_saying 8 "Stopping$")$(boxes_saying 8 "[*]0xB00$" | wc -w | grep -x 8)" ]'
  shown="$(slot_boxes 8)"
  shoot "stop-in-progress"
  echo "  while stopping: $(xargs <<<"$shown")"
  ! grep -Eq "$testing" <<<"$shown" || fail "slots still say Testing while the run stops: $(xargs <<<"$shown")"
  grep -Eq '(Stopping|[*]0xB00)$' <<<"$shown" ||
    fail "no slot box says Stopping, nor the stop's code, while the run stops: $(xargs <<<"$shown")"
  wait_for 120 eval '! running' || { fail "the program did not close after the run was stopped"; return; }
  echo "  the stop took $((SECONDS - asked)) s"
  ended_well
}

# A disk plugged and pulled at once (bridges): slot 6's drive drops off the bus at
# the Scan's second identify, comes back 2 s later and is pulled for good at the
# first identify after its arrival. The removal follows the arrival's placing: the
# mapping file keeps no link of the disk (its USB port 1-1.6), and its box is
# emptied, while the other seven show their drives. (The line raises the removal
# only after the arrival was placed; a removal handled before the placing is held
# by the main page's line test.)
removal_mapping() {
  scenario="removal-mapping"
  echo "scenario $scenario"
  local line="$work/plug-and-pull.ini" mapping s
  { cat "$root/data/scenarios/healthy-8.ini"
    printf '\n[slot 6]\nfault = ata=0xEC at=2 -> disconnect=2000\nfault = ata=0xEC at=3 -> disconnect\n'
  } >"$line"
  start_program "$line" MP u2a || return
  mapping="$work/$scenario/drive_c/MP_SSD_NODE/AutoMapping.ini"
  # The file as it is after the drop looks as it does after the last removal, and
  # the placing between is gone again at once: each writing of the file (a new
  # file renamed over it) is counted as it comes. The Scan links the disk, its
  # drop unlinks it, its return links it again and its pull unlinks it: four
  # writings, and then no link (the arrival placed first).
  local writes="$work/$scenario.mapping-writes" watcher
  watch_renames "$(dirname "$mapping")" AutoMapping.ini >"$writes" &
  watcher=$!
  pids+=("$watcher")
  wait_for 10 eval '[ -s "$writes" ]' || { fail "the mapping file could not be watched"; return; }
  click scan
  wait_for 60 eval '[ "$(grep -c renamed "$writes")" -ge 4 ] && ! grep -q "/1-1\.6/" "$mapping"' ||
    echo "  the mapping file was written $(grep -c renamed "$writes") time(s)"
  kill "$watcher" 2>/dev/null
  # The removal's timer empties the box of the drive that is gone.
  wait_for 10 eval '[ -z "$(field status6 6)" ] && [ "$(slot_boxes 8 | grep -c " QX7310 SAT")" = 7 ]'
  for _ in 1 2; do
    ! grep -q '/1-1\.6/' "$mapping" || fail "the mapping file keeps the pulled disk's link: $(grep '/1-1\.6/' "$mapping")"
    [ -z "$(field status6 6)" ] || fail "slot 6's box shows \"$(field status6 6)\" for a drive that is gone"
    for s in 1 2 3 4 5 7 8; do
      [[ "$(field "status$s" 6)" == "QX7310 SAT"* ]] || fail "slot $s's box shows \"$(field "status$s" 6)\""
    done
    sleep 2
  done
  shoot "removal-mapping"
  stop_program
}

# Every drive in the box of its own port, in both mapping modes (by hub, by drive
# number): slot 1's bridge is off the bus before the Scan (an empty first hub
# port), slot 2's leaves at its first command while Start posts the workers (the
# first disk of the line leaves, and the table is refilled), and slot 4's drive
# fails SMART. Each box, results line and serial record is checked
# against the drive on the slot's port as the saved line holds it
# (tested-drives.py) and the runner's verdict for that drive.
slots_keep_their_ports() {
  local line="$work/own-ports.ini" expected="$work/own-ports.expected"
  { cat "$root/data/scenarios/healthy-8.ini"
    printf '\n[slot 1]\nconnected = no\n[slot 2]\nfault = key at=1 -> disconnect\n[slot 4]\nsmart_status = exceeded\n'
  } >"$line"
  runner_verdicts "$line" >"$expected"
  [ -s "$expected" ] || { fail "the line runner gave no verdicts"; return; }
  own_ports_in_both_modes "$line" "$expected" slots-keep-their-ports seven_identified
}
seven_identified() { [ "$(slot_boxes 8 | grep -c " QX7310 SAT")" = 7 ]; }

# The same between the Scan and Start: slot 3's bridge leaves the bus as the Scan's
# identify reaches it (the simulated line pulls a bridge only at a command) and
# stays away, slot 6's leaves so and is plugged back 1.5 s later, and slot 4's
# drive fails SMART. Start comes once the page shows it all: slot 3's box and
# mapping emptied, the seven others (slot 6 identified again, in its own box)
# showing their drives. Slot 3 has no drive: its box, if anything, fails, it has
# no serial record, and no other slot moves.
slots_keep_their_ports_after_scan() {
  local line="$work/own-ports-after-scan.ini" expected="$work/own-ports-after-scan.expected"
  { cat "$root/data/scenarios/healthy-8.ini"
    printf '\n[slot 4]\nsmart_status = exceeded\n'
  } >"$line"
  # The drives as they are at Start: slot 3's away, the others as the line has them.
  runner_verdicts "$line" | awk '$1 == 3 { print "3 absent"; next } { print }' >"$expected"
  [ -s "$expected" ] || { fail "the line runner gave no verdicts"; return; }
  printf '[slot 3]\nfault = ata=0xEC at=2 -> disconnect\n[slot 6]\nfault = ata=0xEC at=2 -> disconnect=1500\n' >>"$line"
  own_ports_in_both_modes "$line" "$expected" slots-keep-their-ports-after-scan slot3_gone_seven_shown
}
slot3_gone_seven_shown() {
  local mapping="$work/$scenario/drive_c/MP_SSD_NODE/AutoMapping.ini"
  ! grep -q '/1-1\.3/' "$mapping" && [[ "$(field status3 6)" != *"QX7310 SAT"* ]] &&
    [ "$(slot_boxes 8 | grep -v '^3 ' | grep -c " QX7310 SAT")" = 7 ]
}

runner_verdicts() {  # runner_verdicts <line>: "<slot> <verdict> <code>" of the MP station in U2A mode
  "$runner" --scenario "$1" --station MP --mode u2a --virtual-time --json 2>/dev/null |
    python3 -c 'import json,sys
for s in json.load(sys.stdin)["slots"]:
    print(s["slot"], s["verdict"], s.get("code", ""))'
}

# own_ports_in_both_modes <line> <expected> <name> <ready>: for each mapping mode,
# the Scan, a wait until <ready> holds, Start, and the run's boxes, results lines
# and serial records against the drives on the ports.
own_ports_in_both_modes() {
  local line="$1" expected="$2" name="$3" ready="$4" mode folder
  for mode in 1 2; do
    scenario="$name-$mode"
    echo "scenario $scenario"
    folder="$work/$scenario"
    "$runner" --prepare --folder "$folder" --scenario "$line" --station MP --mode u2a >/dev/null ||
      { fail "the tool folder could not be laid out"; return; }
    sed -i "s/^MappingType=.*/MappingType=$mode/" "$folder/Configuration/System/MPToolSetting.ini"
    launch_program "$line" || return
    click scan
    dismiss_boxes
    wait_for 40 "$ready" ||
      { fail "the page after the Scan is not as expected: $(slot_boxes 8 | tr '\n' ';')"; shoot "$scenario-failed"; return; }
    sleep 1
    shoot "$scenario-scan"
    click start
    run_to_end || return
    slot_boxes 8 >"$work/$scenario.boxes"
    shoot "$scenario-after-run"
    python3 "$here/tested-drives.py" "$folder" "$expected" "$work/$scenario.boxes" "$([ $mode = 1 ] && echo hub)" ||
      fail "a box, results line or serial record names another drive than its port's (boxes: $(tr '\n' ';' <"$work/$scenario.boxes"))"
    stop_program
  done
}

missing_parameter_file() {
  scenario="missing-parameter-file"
  echo "scenario $scenario"
  start_program healthy-8 EraseAll tester || return
  rm -f "$work/$scenario/param.ini"
  click scan
  dismiss_boxes
  click start
  box_shown 5 || { fail "Start without param.ini showed no message"; return; }
  [[ "$(box_text)" == *"param.ini"* ]] || fail "unexpected message: $(box_text)"
  shoot "missing-parameter-file"
  answer_box OK
  enabled start || fail "Start stayed off"
  stop_program
}

# The settings page as a line engineer uses it: Edit behind the password, a value
# the save refuses, a change saved and read back, and Save as.
settings_page() {
  scenario="settings-page"
  echo "scenario $scenario"
  start_program healthy-8 EraseAll tester || return
  local folder="$work/$scenario" before form
  printf '_1_2_3_4_' >"$folder/Configuration/System/Password.cfg"  # the password is 1234
  form="$(ini_value "$folder/param.ini" "SSD Size")"
  click_at "$(place_tab "Set Param")"
  wait_for 3 eval 'disabled 1504 && enabled 1507' || fail "the page did not open locked"
  # A wrong password: "Fail", and the page stays locked.
  click 1507
  wait_for 5 window_titled PassWord || { fail "Edit asked for no password"; return; }
  xdotool type --delay 30 9999
  key Return
  box_shown 5 || { fail "a wrong password showed no message"; return; }
  [ "$(box_text)" = "Fail" ] || fail "unexpected message: $(box_text)"
  shoot "settings-wrong-password"
  answer_box OK
  disabled 1504 && enabled 1507 || fail "a wrong password unlocked the page"
  # The right one unlocks it.
  click 1507
  wait_for 5 window_titled PassWord || { fail "Edit asked for no password"; return; }
  xdotool type --delay 30 1234
  key Return
  wait_for 5 enabled 1504 || { fail "the password did not unlock the page"; return; }
  # An invalid value: a CE map without CE0 of channel 0. Told so, nothing written.
  before="$(folder_sums "$folder")"
  click_check 1901
  wait_for 3 eval '[ "$(field 1901 6)" = "Enable [x]" ]' || fail "the CE map did not switch on"
  click 1504
  box_shown 5 || { fail "a CE map without CE0 was saved without a word"; return; }
  [ "$(box_text)" = "CH0 CE0 should be checked!!!" ] || fail "unexpected message: $(box_text)"
  shoot "settings-invalid-ce-map"
  answer_box OK
  [ "$(folder_sums "$folder")" = "$before" ] || fail "the refused save changed a settings file"
  enabled 1504 || fail "the refused save locked the page"
  click_check 1901
  # A change, saved: written, the page locked, the rest of the recipe kept.
  type_into 1216 WO4747
  click 1504
  wait_for 10 enabled 1507 || { fail "Save did not lock the page"; return; }
  [ "$(ini_value "$folder/param.ini" WorkingNo)" = "WO4747" ] || fail "Save did not write the working order"
  [ "$(ini_value "$folder/param.ini" "SSD Size")" = "$form" ] ||
    fail "Save changed the form factor from $form to $(ini_value "$folder/param.ini" "SSD Size")"
  # Read back when the page is shown again.
  show_tab "Main Function"
  click_at "$(place_tab "Set Param")"
  wait_for 5 eval '[ "$(field 1216 6)" = WO4747 ]' || fail "the page shows \"$(field 1216 6)\" after reloading"
  shoot "settings-saved-and-reloaded"
  # Save as: a file of its own, which also becomes the working recipe.
  click 1507
  wait_for 5 window_titled PassWord || { fail "Edit asked for no password"; return; }
  xdotool type --delay 30 1234
  key Return
  wait_for 5 enabled 1505 || { fail "the password did not unlock the page"; return; }
  type_into 1216 WO4848
  click 1505
  wait_for 5 window_titled "Save As" || { fail "Save as showed no file dialog"; return; }
  sleep 0.7
  shoot "settings-save-as-dialog"
  click_at "$(in_window "Save As" QLineEdit "")" || fail "the file dialog has no name box"
  xdotool type --delay 20 "$folder/line-b.ini"
  key Return
  wait_for 10 enabled 1507 || { fail "Save as did not lock the page"; return; }
  [ "$(ini_value "$folder/line-b.ini" WorkingNo)" = "WO4848" ] || fail "Save as did not write the chosen file"
  [ "$(ini_value "$folder/param.ini" WorkingNo)" = "WO4848" ] || fail "Save as did not refresh the working recipe"
  [ -n "$(ini_value "$folder/line-b.ini" TestLoop)" ] || fail "Save as lost the keys the page does not show"
  shoot "settings-saved-as"
  stop_program
}

# An empty serial rule in SN Setting: told so, the dialog stays, nothing written.
serial_rule_refused() {
  scenario="serial-rule-refused"
  echo "scenario $scenario"
  start_program healthy-8 EraseAll tester || return
  local folder="$work/$scenario" before serial
  before="$(folder_sums "$folder")"
  serial="$(field serial 6)"
  click snEdit
  wait_for 5 window_of mainpage::CSnSettingDlg || { fail "the SN Setting dialog did not open"; return; }
  sleep 0.5
  click_at "$(in_row "SN Setting" "Begin Serial :" QLineEdit)" || { fail "no begin serial in the dialog"; return; }
  key End shift+Home BackSpace
  click_at "$(in_window "SN Setting" QPushButton OK)" || fail "the dialog has no OK"
  box_shown 5 || { fail "an empty begin serial was taken without a word"; return; }
  [ "$(box_text)" = "Start Length error!" ] || fail "unexpected message: $(box_text)"
  shoot "serial-rule-empty"
  answer_box OK
  window_of mainpage::CSnSettingDlg || fail "the dialog closed on a refused rule"
  key Escape
  wait_for 5 eval '! window_of mainpage::CSnSettingDlg' || fail "Escape did not close the dialog"
  [ "$(folder_sums "$folder")" = "$before" ] || fail "the refused rule changed a settings file"
  [ "$(field serial 6)" = "$serial" ] || fail "the page's serial changed to $(field serial 6)"
  stop_program
}

# The station list of the main page: chooses one by its place in the list.
choose_station() {  # choose_station <station>
  local names=(EraseAll RDT RDTResult MP ReMP EraseMP QC UpdateFW ReRDT) i
  for i in "${!names[@]}"; do [ "${names[$i]}" = "$1" ] && break; done
  open_list station
  key Home
  for _ in $(seq "$i"); do key Down; done
  key Return
  wait_for 3 eval '[ "$(field station 6)" = "'"$1"'" ]' || fail "the station list shows \"$(field station 6)\", not $1"
  wait_for 3 eval '[ -n "$(place_text ctl::CColorEdit "'"$1"' Mode")" ]' || fail "the mode box does not show $1 Mode"
}
# One station of the line chosen on the main page and run: every slot passes.
station_passes() {  # station_passes <station> <slots> [<name of the pass>]
  local pass="${3:-$1}" s box
  choose_station "$1"
  click start
  run_to_end || return 1
  for s in $(seq "$2"); do
    box="$(field "status$s" 6)"
    [[ "$box" == Pass* ]] || fail "$pass: slot $s shows \"$box\", not a pass"
  done
  [ "$(field total 6)/$(field good 6)/$(field bad 6)" = "$2/$2/0" ] ||
    fail "$pass: the counts show $(field total 6)/$(field good 6)/$(field bad 6), not $2/$2/0"
  shoot "line-8-$pass"
  click reset
}

# The whole line on one tool folder, each station chosen on the main page of the
# window, the burn-in rack between RDT and RDTResult run the way the README tells
# an operator (window closed, the rack run on the folder, the window started again
# on it). The folder is laid out for EraseAll: the other stations' parts of the
# recipe must be there too (RDT writes its burn-in firmware).
line_by_stations() {
  scenario="line-by-stations"
  echo "scenario $scenario"
  # Seven stations on the real clock: the line's own times a tenth as long (the
  # window's steps wait on its events, not on the time a station takes; the
  # runner's verdicts and its burn-in rack on the same file).
  local line
  line="$(scaled_line line-8 0.1)"
  start_program "$line" EraseAll tester || return
  local folder="$work/$scenario" written
  # Fresh drives on the boot code: the Scan finds the boards, the boxes stay empty.
  click scan
  dismiss_boxes
  station_passes EraseAll 8 || return
  station_passes RDT 8 || return
  written="$(grep -l "ISP RDT Firmware" "$folder"/*/RDTtest/D_Reports/*_Report.txt 2>/dev/null | wc -l)"
  [ "$written" = 8 ] || fail "$written of 8 RDT reports show the burn-in firmware written"
  stop_program
  "$runner" --scenario "$line" --station BurnIn --folder "$folder" --virtual-time >"$work/burn-in.out" 2>&1 ||
    { fail "the burn-in rack did not pass: $(tail -n 3 "$work/burn-in.out")"; return; }
  start_program "$line" MP tester || return
  click scan
  dismiss_boxes
  station_passes RDTResult 8 || return
  # The burn-in pass text's degree sign, as the characters it means.
  [[ "$(field status1 6)" == *"T(°C)"* ]] || fail "slot 1's burn-in pass text reads \"$(field status1 6)\""
  for station in MP QC; do station_passes "$station" 8 || return; done
  # FQC, the last check before shipping, is the QC station's check again on the
  # finished drives: the list's QC entry chosen once more.
  station_passes QC 8 FQC || return
  stop_program
}

# A runner on the folder a window is open on: the window holds the folder while it
# keeps the drives it loaded there, so the runner's station and its burn-in rack
# are refused naming the window and change nothing; the window's Start then runs
# its station on its drives, and the runner, once the window is closed, goes on
# with the drives the window saved.
runner_beside_window() {
  scenario="runner-beside-window"
  echo "scenario $scenario"
  # The runs on the line's own times a tenth as long, as line_by_stations.
  local line
  line="$(scaled_line healthy-8 0.1)"
  start_program "$line" MP tester || return
  local folder="$work/$scenario" before station out results
  click scan
  dismiss_boxes
  before="$(folder_sums "$folder"; md5sum <"$folder/ferrodan-run.lock")"
  for station in MP BurnIn; do
    out="$work/runner-$station.out"
    "$runner" --scenario "$line" --station "$station" --folder "$folder" --virtual-time >"$out" 2>&1
    local status=$?
    [ "$status" = 2 ] || fail "the runner's $station beside the window ended with status $status: $(tail -n 2 "$out")"
    grep -q "is in use by pid $app_pid (ferrodan)" "$out" || fail "the runner's $station did not name the window: $(tail -n 2 "$out")"
  done
  echo "  runner: $(tail -n 1 "$work/runner-MP.out")"
  [ "$before" = "$(folder_sums "$folder"; md5sum <"$folder/ferrodan-run.lock")" ] || fail "a refused runner changed the folder"
  [ ! -e "$folder/sim-line.state" ] || fail "a refused runner saved drives in the folder"
  click start
  run_to_end || return
  check_verdicts "$line" MP tester
  [ "$(field total 6)/$(field good 6)/$(field bad 6)" = "8/8/0" ] ||
    fail "the counts show $(field total 6)/$(field good 6)/$(field bad 6), not 8/8/0"
  results="$(find "$folder" -name WO_WO0001_MP.txt | head -n 1)"
  [ "$(grep -c '^\[.*\]=' "$results" 2>/dev/null)" = 8 ] ||
    fail "the MP results file holds $(grep -c '^\[.*\]=' "$results" 2>/dev/null) lines, not 8"
  ! grep -q 'Fail,' "$results" || fail "the MP results file holds a failure: $(grep -m 1 'Fail,' "$results")"
  shoot "runner-beside-window"
  stop_program
  # The window closed: the runner goes on with the drives the window's MP saved.
  "$runner" --scenario "$line" --station QC --folder "$folder" --virtual-time --json >"$work/runner-qc.json" 2>"$work/runner-qc.err" ||
    fail "the runner's QC after the window did not pass: $(tail -n 2 "$work/runner-qc.err")"
}

# What Start refuses before any serial is drawn, with the reason: a parameter file
# cut in the middle of a section, a bar-code run on tester boards with slots
# lacking their serial, and a serial rule whose counter is no number. SN
# Setting's Cancel takes back a switch to bar-code mode.
start_refusals() {
  scenario="start-refusals"
  echo "scenario $scenario"
  start_program healthy-8 MP tester || return
  local folder="$work/$scenario" rule last
  rule="$folder/drive_c/SATA_Setting.ini"
  click scan
  dismiss_boxes
  last="$(ini_value "$rule" "Last SN")"
  cp "$folder/param.ini" "$work/param.whole"
  awk '/^DDRSize=/ { exit } { print }' "$work/param.whole" >"$folder/param.ini"
  click start
  box_shown 5 || { fail "Start took a parameter file cut short without a word"; return; }
  [[ "$(box_text)" == *"lacks [Options] DDRSize"* ]] || fail "unexpected message: $(box_text)"
  shoot "start-refuses-cut-recipe"
  answer_box OK
  enabled start || fail "Start stayed off"
  cp "$work/param.whole" "$folder/param.ini"
  # SN Setting: bar-code mode switched on, then Cancel.
  click snEdit
  wait_for 5 window_of mainpage::CSnSettingDlg || { fail "the SN Setting dialog did not open"; return; }
  sleep 0.5
  click_check_text "Using BarCode"
  wait_for 3 eval '[ "$(ini_value "$rule" UseBarCode)" = 1 ]' || fail "Using BarCode was not switched on"
  click_at "$(in_window "SN Setting" QPushButton Cancel)" || fail "the dialog has no Cancel"
  wait_for 5 eval '! window_of mainpage::CSnSettingDlg' || fail "Cancel did not close the dialog"
  [ "$(ini_value "$rule" UseBarCode)" = 0 ] || fail "Cancel kept bar-code mode on"
  # A bar-code run with a serial for slot 1 only.
  sed -i 's/^UseBarCode=.*/UseBarCode=1/' "$rule"
  sed -i 's/^\[General Info\]/[General Info]\nPort_No1=QXBAR0000000000001/' "$rule"
  click start
  box_shown 5 || { fail "a bar-code run without serials started without a word"; return; }
  [[ "$(box_text)" == "Serial Numbers Empty"*"Port:2 3 4 5 6 7 8"* ]] || fail "unexpected message: $(box_text)"
  shoot "start-refuses-bar-code-without-serials"
  answer_box OK
  enabled start || fail "Start stayed off"
  # Every slot with its serial, slot 4's holding a comma (it would shift the
  # results line's fields): refused, naming the slot and the character.
  local port
  for port in 2 3 4 5 6 7 8; do
    sed -i "s/^Port_No1=.*/&\nPort_No$port=QXBAR00000000000$(printf %02d "$port")/" "$rule"
  done
  sed -i 's/^Port_No4=.*/Port_No4=QXBAR,004/' "$rule"
  click start
  box_shown 5 || { fail "a bar-code serial with a comma started without a word"; return; }
  [[ "$(box_text)" == "SN BarCode holds a character"*"Port:4 (',')"* ]] || fail "unexpected message: $(box_text)"
  shoot "start-refuses-bar-code-with-a-comma"
  answer_box OK
  enabled start || fail "Start stayed off"
  [ "$(ini_value "$rule" "Last SN")" = "$last" ] || fail "a refused Start drew a serial"
  [ "$(field total 6)" = "0" ] || fail "a refused Start counted"
  # A counter that is no number would hand out zeros and the numbers after them.
  sed -i 's/^UseBarCode=[^\r]*/UseBarCode=0/; s/^SerialNum=[^\r]*/SerialNum=QXSIMABCDEF/' "$rule"
  click start
  box_shown 5 || { fail "Start took a serial counter that is no number without a word"; return; }
  [[ "$(box_text)" == "The serial-number rule /"*"/SATA_Setting.ini cannot start: its counter"*"is no number" ]] ||
    fail "unexpected message: $(box_text)"
  shoot "start-refuses-counter-that-is-no-number"
  answer_box OK
  enabled start || fail "Start stayed off"
  [ "$(ini_value "$rule" "Last SN")" = "$last" ] || fail "a refused Start drew a serial"
  [ "$(field total 6)" = "0" ] || fail "a refused Start counted"
  stop_program
}

# A program that refuses to start, started in <folder>: its box is up. Until
# refused_ends, app_pid and map are the refused program's (its output and map are
# $work/<name>.out and .map).
refused_start() {  # refused_start <folder> <name>
  map="$work/$2.map"
  rm -f "$map"
  (cd "$1" && FERRO_TRANSPORT=sim FERRO_SIMSCENARIO=healthy-8 FERRO_WIDGET_MAP="$map" exec "$program" \
    >"$work/$2.out" 2>&1) &
  app_pid=$!
  pids+=("$app_pid")
  refusal_shown "$work/$2.out"
}
refusal_shown() {  # refusal_shown <output file>: the refused program's box is up
  wait_for 30 eval '[ -s "$map" ] || ! running' && box_shown 30 ||
    { fail "the refused program showed no box: $(tail -n 3 "$1")"; return 1; }
}
# Its box answered with OK, the refused program ends at once with exit status 2,
# having said the same on standard error. (Its map keeps the box it last showed.)
refused_ends() {  # refused_ends <output name> <the box's text>
  click_at "$(box_button OK)" || fail "the box has no OK"
  wait_for 10 eval '! running' || { fail "the refused program did not end after its box"; kill "$app_pid"; return 1; }
  ended_well 2 "$work/$1.out"
  grep -qF "ferrodan: $2" "$work/$1.out" || fail "the refusal was not said on standard error: $(tail -n 2 "$work/$1.out")"
}
# The program started in <folder> refuses with the box <text> (shown in the
# screenshot <shot>); answered, it ends.
refused_with() {  # refused_with <folder> <name> <shot> <the box's text>
  refused_start "$1" "$2" || return 1
  [ "$(box_text)" = "$4" ] || fail "the refused program's box says: $(box_text)"
  shoot "$3"
  refused_ends "$2" "$4"
}

# Whatever refuses the program's start is said in a box, since an operator who
# starts it from the desktop reads no standard error; the program then ends with
# status 2 and the folder as it was. A second window on a folder the first holds,
# and a folder whose run lock is no plain file.
start_refused_in_a_box() {
  scenario="start-refused-in-a-box"
  echo "scenario $scenario"
  start_program healthy-8 MP tester || return
  local folder="$work/$scenario" first_pid="$app_pid" first_map="$map" before
  before="$(folder_sums "$folder"; md5sum <"$folder/ferrodan-run.lock")"
  refused_with "$folder" second-window start-refused-folder-in-use \
    "the tool folder $folder is in use by pid $first_pid (ferrodan); one run at a time works on a folder"
  [ "$before" = "$(folder_sums "$folder"; md5sum <"$folder/ferrodan-run.lock")" ] || fail "the refused window changed the folder"
  app_pid="$first_pid"
  map="$first_map"
  running || { fail "the first window ended beside the refused one"; return; }
  stop_program
  # A folder stands where the folder's lock file belongs.
  rm -f "$folder/ferrodan-run.lock"
  mkdir "$folder/ferrodan-run.lock"
  before="$(find "$folder" | LC_ALL=C sort)"
  refused_with "$folder" lock-unopenable start-refused-run-lock \
    "$folder/ferrodan-run.lock is a folder, not a plain file: the tool neither writes through it nor over it; put the file back or remove it"
  [ "$before" = "$(find "$folder" | LC_ALL=C sort)" ] || fail "the refused program wrote in the folder"
  rmdir "$folder/ferrodan-run.lock"
}

# --- the installed program -------------------------------------------------------
# The program as installed for an operator who is not root (the README's line PC):
# `cmake --install` into a prefix, a tool folder laid out by the installed runner,
# and the program started in it by the installed desktop entry's command, as the
# operator (root, as in CI, becomes the user nobody). Every slot of the healthy
# line passes, its block-info files and records in the tool folder; the flash list
# is read from the tool folder; the installed runner passes a station there too;
# and nothing is written outside the tool folder. The installed entry started in
# the home folder says in a box that it is no tool folder and writes nothing there.
operator=()
operator_known() {
  operator=()
  [ "$(id -u)" = 0 ] || return 0
  command -v setpriv >/dev/null 2>&1 && id nobody >/dev/null 2>&1 || return 1
  operator=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
}
# A command as the operator runs it, in the operator's surroundings: home,
# temporary and runtime folders of its own, the installed programs first on the
# PATH, and none of the platform settings of the test's own environment.
# operator_command <command...> puts it in `as_operator_command` (a program the
# test waits on is exec'd with it, keeping its process id); as_operator runs it.
operator_command() {
  local name
  as_operator_command=("${operator[@]}" env)
  for name in $(env | sed -n 's/^\(FERRO_[A-Z0-9_]*\)=.*/\1/p'); do
    [[ "$name" == FERRO_ACCEPTANCE_* ]] || as_operator_command+=(-u "$name")
  done
  as_operator_command+=(HOME="$inst/home" TMPDIR="$inst/tmp" XDG_RUNTIME_DIR="$inst/run" PATH="$inst/prefix/bin:$PATH" "$@")
}
as_operator() {
  operator_command "$@"
  "${as_operator_command[@]}"
}
# Every file (with its size and time) and folder below the installed tree, but the
# tool folder and the widget maps: what "nothing written outside" compares.
outside_tool() {
  find "$inst" \( -path "$inst/line/tool" -o -path "$inst/maps" \) -prune -o \
    \( -type f -printf '%p %s %T@\n' \) -o \( -type d -printf '%p/\n' \) | LC_ALL=C sort
}
# The installed desktop entry's command started as the operator in <folder> (a
# line PC's copy of the entry names its tool folder as its Path; the installed
# entry names none, and a desktop menu starts it in the home folder).
start_desktop_entry() {  # start_desktop_entry <folder> <output file> [environment...]
  local entry="$inst/prefix/share/applications/ferrodan.desktop" folder="$1" out="$2"
  shift 2
  [ -z "$(ini_value "$entry" Path)" ] || fail "the installed desktop entry names a working folder"
  rm -f "$map"
  # shellcheck disable=SC2046
  operator_command FERRO_WIDGET_MAP="$map" "$@" $(ini_value "$entry" Exec)
  (cd "$folder" && exec "${as_operator_command[@]}" >"$out" 2>&1) &
  app_pid=$!
  pids+=("$app_pid")
}
installed_program() {
  scenario="installed-program"
  echo "scenario $scenario"
  operator_known || { skip_scenario "no user to run the program as who is not root (setpriv and the user nobody)"; return; }
  inst="$work/installed"
  local tool="$work/installed/line/tool" before results text
  mkdir -p "$inst"/{home,line,maps,tmp,run}
  chmod 711 "$work"
  chmod 755 "$inst"
  chmod 700 "$inst/run"
  if [ "${#operator[@]}" -gt 0 ]; then chown "$(id -u nobody):$(id -g nobody)" "$inst"/{home,line,maps,tmp,run}; fi
  as_operator test -w "$inst/line" ||
    { skip_scenario "the user nobody cannot reach $inst (a folder above it is closed to others)"; return; }
  cmake --install "$build" --prefix "$inst/prefix" >"$work/install.log" 2>&1 ||
    { fail "cmake --install failed: $(tail -n 3 "$work/install.log")"; return; }
  # A scenario only the installed data holds: the installed programs read theirs
  # from <prefix>/share/ferrodan, not from the source tree.
  cp "$inst/prefix/share/ferrodan/scenarios/healthy-8.ini" "$inst/prefix/share/ferrodan/scenarios/installed-8.ini"
  # The line PC's tool folder, laid out by the installed runner, with Tarnel.
  as_operator ferrodan-line --prepare --folder "$tool" --scenario installed-8 --station MP --mode tester \
    >"$work/prepare.out" 2>&1 || { fail "the installed runner did not lay the folder out: $(tail -n 2 "$work/prepare.out")"; return; }
  as_operator cp "$inst/prefix/lib/libTarnel.so" "$tool/Configuration/System/" || { fail "Tarnel could not be copied"; return; }
  before="$(outside_tool)"
  # The installed entry started in the home folder: no tool folder, nothing written.
  map="$inst/maps/home.map"
  start_desktop_entry "$inst/home" "$work/desktop-entry.out"
  refusal_shown "$work/desktop-entry.out" || return
  text="$(box_text)"
  [[ "$text" == "$inst/home is not a tool folder: "* ]] || fail "the desktop entry's box says: $text"
  shoot "installed-entry-in-home-folder"
  refused_ends desktop-entry "$text"
  [ "$before" = "$(outside_tool)" ] || fail "the program started in the home folder wrote there: $(diff <(echo "$before") <(outside_tool) | head -n 5)"
  # The entry as a line PC's copy of it starts it: in the tool folder.
  map="$inst/maps/window.map"
  start_desktop_entry "$tool" "$work/$scenario.out" FERRO_SIMSCENARIO=installed-8
  wait_for 30 eval '[ -n "$(place_named start)" ]' || { fail "the window did not come up: $(tail -n 3 "$work/$scenario.out")"; return; }
  wait_for 30 maximised || { fail "the window was not maximised"; return; }
  sleep 1
  click scan
  dismiss_boxes
  click start
  run_to_end || return
  local s box
  for s in $(seq 8); do
    box="$(field "status$s" 6)"
    [[ "$box" == Pass* ]] || fail "slot $s should pass, its box shows \"$box\""
  done
  [ "$(field total 6)/$(field good 6)/$(field bad 6)" = "8/8/0" ] ||
    fail "the counts show $(field total 6)/$(field good 6)/$(field bad 6), not 8/8/0"
  results="$(find "$tool" -name WO_WO0001_MP.txt | head -n 1)"
  for s in 1 2 3 4 5 6 7 8; do
    grep -qE "^\[.*,0$s\]=.*,Pass"$'\r'"?$" "$results" 2>/dev/null || fail "the results file has no passing line of slot $s"
  done
  [ "$(find "$tool/Configuration/Temp" -name '#*.bin' | wc -l)" = 8 ] ||
    fail "the tool folder's Configuration/Temp holds $(find "$tool/Configuration/Temp" -name '#*.bin' | wc -l) block-info files, not 8"
  shoot "installed-program-after-run"
  # Set Param's flash list is the tool folder's: the recipe's flash is found in it
  # (without the list, the page shows only "Unknown").
  click_at "$(place_tab "Set Param")" || fail "no tab Set Param"
  wait_for 5 eval '[[ "$(field 1535 6)" == Toshiba-* ]]' || fail "the flash list shows \"$(field 1535 6)\""
  shoot "installed-program-flash-list"
  click_at "$(place_tab "Main Function")"
  stop_program
  # The installed runner, as the operator, goes on with the folder's drives.
  as_operator ferrodan-line --folder "$tool" --scenario installed-8 --station QC --virtual-time --json \
    >"$work/installed-runner.json" 2>"$work/installed-runner.err" ||
    fail "the installed runner's QC did not pass: $(tail -n 2 "$work/installed-runner.err")"
  python3 -c 'import json,sys
slots = json.load(open(sys.argv[1]))["slots"]
bad = [s for s in slots if s["verdict"] != "pass" or s["code"] != "0_00"]
sys.exit(1 if len(slots) != 8 or bad else 0)' "$work/installed-runner.json" ||
    fail "the installed runner's slots: $(python3 -c 'import json,sys; print([(s["slot"], s["verdict"], s["code"]) for s in json.load(open(sys.argv[1]))["slots"]])' "$work/installed-runner.json")"
  [ "$before" = "$(outside_tool)" ] ||
    fail "the installed program or runner wrote outside the tool folder: $(diff <(echo "$before") <(outside_tool) | head -n 5)"
}

# A recipe without the chosen station's own section (a copy stopped before
# [04_MP]): Start refuses it, naming the file, the section and the key, before a
# serial is drawn or a command reaches a drive; the whole file back, Start is free.
station_section_refused() {
  scenario="station-section-refused"
  echo "scenario $scenario"
  start_program healthy-8 MP tester || return
  local folder="$work/$scenario" rule last boxes
  rule="$folder/drive_c/SATA_Setting.ini"
  click scan
  dismiss_boxes
  last="$(ini_value "$rule" "Last SN")"
  boxes="$(slot_boxes 8)"
  cp "$folder/param.ini" "$work/param.whole"
  awk '/^\[04_MP\]/ { exit } { print }' "$work/param.whole" >"$folder/param.ini"
  grep -q '^\[04_MP\]' "$folder/param.ini" && { fail "the cut recipe still holds [04_MP]"; return; }
  click start
  box_shown 5 || { fail "Start took a recipe without [04_MP] without a word"; return; }
  [[ "$(box_text)" == "Recipe file /"*"/param.ini lacks [04_MP] EraseType, which station MP needs" ]] ||
    fail "unexpected message: $(box_text)"
  shoot "start-refuses-recipe-without-station-section"
  answer_box OK
  enabled start || fail "Start stayed off"
  [ "$(ini_value "$rule" "Last SN")" = "$last" ] || fail "a refused Start drew a serial"
  [ "$(field total 6)" = "0" ] || fail "a refused Start counted"
  [ "$(slot_boxes 8)" = "$boxes" ] || fail "a refused Start changed the slot boxes: $(slot_boxes 8 | xargs)"
  cp "$work/param.whole" "$folder/param.ini"
  stop_program
}

# --- the settings page's station, Create Ini and the firmware files ------------
# The page unlocked by Edit (no password file in the folder: at once).
unlock_settings() {
  show_tab "Set Param" || return 1
  click 1507
  wait_for 5 enabled 1504 || { fail "Edit did not unlock the page"; return 1; }
}
# The settings page's own station list: chooses one by its place in the list.
choose_page_station() {  # choose_page_station <station>
  local names=(EraseAll RDT RDTResult MP ReMP EraseMP QC UpdateFW ReRDT) i
  for i in "${!names[@]}"; do [ "${names[$i]}" = "$1" ] && break; done
  click 1521
  key Home
  for _ in $(seq "$i"); do key Down; done
  key Return
  wait_for 3 eval '[ "$(field 1521 6)" = "'"$1"'" ]' || fail "the page's station list shows \"$(field 1521 6)\", not $1"
  sleep 0.5
}

# A folder laid out for EraseAll, its page switched to RDT and on to MP: the
# recipe's model name and DDR size are shown on RDT (not "SATA SSD" and 32), a
# DDR size the operator sets there stays on MP, Save writes them, and the main
# page names the one station saved.
settings_station_switch() {
  scenario="settings-station-switch"
  echo "scenario $scenario"
  start_program healthy-8 EraseAll tester || return
  local folder="$work/$scenario" model ddr
  model="$(ini_value "$folder/param.ini" ModelName)"
  ddr="$(ini_value "$folder/param.ini" DDRSize)"
  unlock_settings || return
  [ "$(field 1217 6)" = "$model" ] || fail "the page shows the model name \"$(field 1217 6)\", not the recipe's $model"
  choose_page_station RDT
  [ "$(field 1217 6)" = "$model" ] || fail "switching to RDT replaced the model name with \"$(field 1217 6)\""
  [ "$(field 1224 6)" = "$ddr" ] || fail "switching to RDT shows the DDR size \"$(field 1224 6)\", not the recipe's $ddr"
  type_into 1224 512
  shoot "settings-station-switched-to-rdt"
  choose_page_station MP
  [ "$(field 1217 6)" = "$model" ] || fail "switching to MP replaced the model name with \"$(field 1217 6)\""
  [ "$(field 1224 6)" = 512 ] || fail "switching to MP replaced the DDR size typed on RDT with \"$(field 1224 6)\""
  shoot "settings-station-switched-to-mp"
  click 1504
  if box_unless 3 eval '! modal_box && enabled 1507'; then
    fail "Save said: $(box_text)"
    answer_box OK
  fi
  wait_for 10 enabled 1507 || { fail "Save did not lock the page"; return; }
  [ "$(ini_value "$folder/param.ini" ModelName)" = "$model" ] ||
    fail "Save wrote the model name \"$(ini_value "$folder/param.ini" ModelName)\""
  [ "$(ini_value "$folder/param.ini" DDRSize)" = 512 ] || fail "Save wrote DDRSize=$(ini_value "$folder/param.ini" DDRSize)"
  click_at "$(place_tab "Main Function")"
  wait_for 5 eval '[ "$(field station 6)" = MP ]' ||
    fail "the main page's station list shows \"$(field station 6)\" after the page saved MP"
  wait_for 5 eval '[ -n "$(place_text ctl::CColorEdit "MP Mode")" ]' || fail "the main page's mode box does not show MP Mode"
  shoot "settings-station-main-page"
  stop_program
}

# Create Ini on a tester line: the busy state while the drive is read, the typed
# start serial written, every key of the recipe the engineer did not change as it
# was, and the page usable after.
create_ini() {
  scenario="create-ini"
  echo "scenario $scenario"
  start_program healthy-8 MP tester || return
  local folder="$work/$scenario" key before after busy=0
  cp "$folder/param.ini" "$work/param.before"
  unlock_settings || return
  # A serial a drive (the recipe has no AutoIncreseSerialNum: 1): Create Ini takes
  # a start serial of up to 8 digits typed on the page.
  type_into 1218 00000001
  click 1307
  # The animation stands in place of the button while the drive is read.
  if wait_for 10 eval '[ -n "$(field 1550 4)" ] && [ -z "$(field 1307 4)" ]'; then
    busy=1
    disabled 1504 && disabled 1505 || fail "Save and Save as are on while the drive is read"
    shoot "create-ini-busy"
  else
    fail "Create Ini showed no busy state"
  fi
  # The drive read's report, then any question: each named, until the read is
  # over (its boxes come from the handler that ends the busy state, so a map
  # without the busy state and without a box is after the last).
  while box_unless 60 eval '! modal_box && [ -n "$(field 1307 4)" ] && [ -z "$(field 1550 4)" ]'; do
    echo "  message: $(box_text)"
    [[ "$(box_text)" != *"DDR setting size Not matched"* ]] || fail "a 256 MB drive of 128 GB was asked about its DDR size"
    if [ -n "$(box_button OK)" ]; then answer_box OK; else answer_box Yes; fi
  done
  [ "$busy" = 1 ] || return
  wait_for 30 eval '[ -n "$(field 1307 4)" ] && [ -z "$(field 1550 4)" ]' || { fail "the busy state did not end"; return; }
  wait_for 10 enabled 1507 || fail "Create Ini did not lock the page as Save does"
  [ "$(ini_value "$folder/drive_c/SATA_Setting.ini" SerialNum)" = 00000001 ] ||
    fail "Create Ini did not write the typed start serial"
  # Every key of the recipe is still there; those the page does not set keep their values.
  for key in Scan_MaxBadPercent TestLoop TestInFinity StopIfFail Save_BadBlock_Log Skip_Check_eFuse DoResetSMART \
    reDo_RDT DEVSLP_Control WorkingNo ModelName; do
    before="$(ini_value "$work/param.before" "$key")"
    after="$(ini_value "$folder/param.ini" "$key")"
    [ "$before" = "$after" ] || fail "Create Ini changed $key from \"$before\" to \"$after\""
  done
  grep -q '^\[RD Debug\]' "$folder/param.ini" || fail "Create Ini dropped the [RD Debug] section"
  shoot "create-ini-written"
  # Leaving asks nothing (the file is written); Edit opens the commands again.
  click_at "$(place_tab "Main Function")"
  if box_unless 2 eval '! modal_box && tab_current "Main Function"'; then
    fail "leaving after Create Ini asked \"$(box_text)\""
    answer_box OK
  fi
  unlock_settings || return
  enabled 1505 && enabled 1307 || fail "Save as or Create Ini stayed off after Create Ini"
  click_at "$(place_tab "Main Function")"
  box_unless 2 eval '! modal_box && tab_current "Main Function"' && answer_box OK
  stop_program
}

# The firmware files: a folder's own are taken by Load; with the name rule on, a
# file outside it is refused with the rule, and the page goes on.
choose_bin() {  # choose_bin <Load button> <file>: the file typed into the dialog
  click "$1"
  wait_for 5 window_of QFileDialog || { fail "Load showed no file dialog"; return 1; }
  sleep 0.7
  xdotool type --delay 20 "$2"
  key Return
  wait_for 5 eval '! window_of QFileDialog' || { fail "the file dialog stayed open"; key Escape; return 1; }
}
load_firmware() {
  scenario="load-firmware"
  echo "scenario $scenario"
  start_program healthy-8 RDT tester || return
  local folder="$work/$scenario" settings
  settings="$folder/Configuration/System/MPToolSetting.ini"
  unlock_settings || return
  # The MP and the burn-in firmware of the folder, as the sample set names them.
  choose_bin 1272 "$folder/FW/QX7310_MP_SBFM1.03.bin" || return
  # Once the file dialog is gone, Load has ended or shows its box.
  if box_unless 3 eval '! modal_box'; then fail "the folder's MP firmware was refused: $(box_text)"; answer_box OK; fi
  [[ "$(field 1220 6)" == *QX7310_MP_SBFM1.03.bin ]] || fail "the MP BIN box shows \"$(field 1220 6)\""
  # The flash list is built again from the file's flashes: the operator picks one.
  click 1535
  key Home Down Return
  wait_for 3 eval '[[ "$(field 1535 6)" == Toshiba-* ]]' || fail "the flash list offers \"$(field 1535 6)\""
  choose_bin 1275 "$folder/FW/QX7310_RDT_RDTS1.03.bin" || return
  if box_unless 3 eval '! modal_box'; then fail "the folder's burn-in firmware was refused: $(box_text)"; answer_box OK; fi
  [[ "$(field 1225 6)" == *QX7310_RDT_RDTS1.03.bin ]] || fail "the burn-in BIN box shows \"$(field 1225 6)\""
  shoot "load-firmware-accepted"
  # The name rule on (a hand edit of the tool settings): the same file under
  # another name is refused, the rule said, the accepted file kept.
  sed -i 's/^CheckBinFileName=.*/CheckBinFileName=1/' "$settings"
  grep -q '^CheckBinFileName=1' "$settings" || sed -i 's/^\[General Info\]/[General Info]\nCheckBinFileName=1/' "$settings"
  cp "$folder/FW/QX7310_MP_SBFM1.03.bin" "$folder/FW/line-mp.bin"
  choose_bin 1272 "$folder/FW/line-mp.bin" || return
  box_shown 5 || { fail "a file outside the name rule was taken without a word"; return; }
  [[ "$(box_text)" == "File Name is not correct !!"*'must begin with "15002C"'* ]] || fail "unexpected message: $(box_text)"
  shoot "load-firmware-name-refused"
  answer_box OK
  [[ "$(field 1220 6)" == *QX7310_MP_SBFM1.03.bin ]] || fail "the refusal changed the MP BIN box to \"$(field 1220 6)\""
  enabled 1504 && enabled 1505 && enabled 1307 && enabled 1272 || fail "the refusal left the page's commands off"
  # The page goes on: a save writes the recipe and locks the page.
  click 1504
  if box_unless 3 eval '! modal_box && enabled 1507'; then
    fail "Save after the refusal said: $(box_text)"
    answer_box OK
  fi
  wait_for 10 enabled 1507 || fail "Save after the refusal did not lock the page"
  # The recipe names the folder's own firmware relative to the folder.
  [ "$(ini_value "$folder/param.ini" ISP_MPBINCode)" = '.\FW\QX7310_MP_SBFM1.03.bin' ] ||
    fail "the saved recipe names the MP firmware \"$(ini_value "$folder/param.ini" ISP_MPBINCode)\""
  [ "$(ini_value "$folder/param.ini" ISP_RDTBINCode)" = '.\FW\QX7310_RDT_RDTS1.03.bin' ] ||
    fail "the saved recipe names the burn-in firmware \"$(ini_value "$folder/param.ini" ISP_RDTBINCode)\""
  stop_program
}

# The README's restart of the window on a folder that goes on keeps what the line
# engineer changed there: a working order saved on Set Param, a hand edit of
# param.ini, and the station chosen last on the main page. The restart says
# nothing it replaced.
settings_kept_on_restart() {
  scenario="settings-kept-on-restart"
  echo "scenario $scenario"
  start_program healthy-8 EraseAll tester || return
  local folder="$work/$scenario" tool
  tool="$folder/Configuration/System/MPToolSetting.ini"
  unlock_settings || return
  type_into 1216 WO4747
  click 1504
  wait_for 10 enabled 1507 || { fail "Save did not lock the page"; return; }
  [ "$(ini_value "$folder/param.ini" WorkingNo)" = "WO4747" ] || fail "Save did not write the working order"
  show_tab "Main Function"
  choose_station QC
  [ "$(ini_value "$tool" TestStation)" = QC ] || fail "the main page stored TestStation=$(ini_value "$tool" TestStation)"
  stop_program
  sed -i 's/^use_polling=0/use_polling=1/' "$folder/param.ini"
  [ "$(ini_value "$folder/param.ini" use_polling)" = 1 ] || { fail "the hand edit of param.ini did not take"; return; }
  restart_program healthy-8 || return
  [ ! -s "$work/restart.err" ] || fail "the restart said: $(cat "$work/restart.err")"
  [ "$(ini_value "$folder/param.ini" WorkingNo)" = "WO4747" ] ||
    fail "the restart laid the working order back to $(ini_value "$folder/param.ini" WorkingNo)"
  [ "$(ini_value "$folder/param.ini" use_polling)" = 1 ] || fail "the restart took the hand edit (use_polling=1) back"
  [ "$(ini_value "$tool" TestStation)" = QC ] || fail "the restart set TestStation=$(ini_value "$tool" TestStation)"
  wait_for 5 eval '[ "$(field station 6)" = QC ]' || fail "the main page shows station \"$(field station 6)\", not QC"
  click_at "$(place_tab "Set Param")"
  wait_for 5 eval '[ "$(field 1216 6)" = WO4747 ]' || fail "the settings page shows the working order \"$(field 1216 6)\""
  shoot "settings-kept-on-restart"
  stop_program
}

# Every scenario, in order. tests/CMakeLists.txt reads this line and registers each
# scenario as a test of its own (window_acceptance.<scenario>), so that they run
# beside each other and beside the other tests.
all_scenarios="line_by_stations runner_beside_window start_refusals start_refused_in_a_box installed_program station_section_refused passing_line_tester passing_line_u2a mixed_line_u2a mixed_line_tester settings_page serial_rule_refused close_during_run stop_in_progress removal_mapping slots_keep_their_ports slots_keep_their_ports_after_scan missing_parameter_file settings_station_switch create_ini load_firmware settings_kept_on_restart"
# FERRO_ACCEPTANCE_SCENARIOS names a subset (one scenario per test, or while working on one).
for run in ${FERRO_ACCEPTANCE_SCENARIOS:-$all_scenarios}; do
  case " $all_scenarios " in
    *" $run "*) "$run" ;;
    *) echo "FAIL: no scenario named $run"; failures=$((failures + 1)) ;;
  esac
done

ran=0
for run in ${FERRO_ACCEPTANCE_SCENARIOS:-$all_scenarios}; do ran=$((ran + 1)); done
[ "$failures" -gt 0 ] || [ "$skipped" -lt "$ran" ] || skip "every scenario was skipped"
if [ "$failures" -gt 0 ]; then
  echo "window acceptance: $failures failure(s); screenshots in $shots"
  exit 1
fi
echo "window acceptance: every scenario passed; screenshots in $shots"
