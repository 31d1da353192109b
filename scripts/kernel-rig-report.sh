#!/usr/bin/env bash
# After the test suite: says which kernel rigs ran, and fails where QEMU is on
# this machine but a rig did not run.
#
#   scripts/kernel-rig-report.sh VERDICT_DIR RIG...
#
# Each rig (a ctest test running scripts/kernel-test.sh --verdict
# VERDICT_DIR/RIG) leaves one line there: "ran: N tests (K skipped)", "failed:
# ..." or "skipped: ..."; no file means the rig did not run at all (left out, or
# stopped by ctest's time limit). Its guest's test output is kept beside it in
# RIG.log. Prints one line per rig, naming that file. Exit status 1 when
# qemu-system-x86_64 is installed (the rig installs it where it can) and a rig
# was skipped or did not run; a rig that failed is ctest's failure already.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 VERDICT_DIR RIG..." >&2; exit 2; }
dir=$1
shift
# FERRO_KERNEL_QEMU as for scripts/kernel-test.sh.
qemu=$(command -v "${FERRO_KERNEL_QEMU:-qemu-system-x86_64}" || true)
missing=0
for rig in "$@"; do
  line=$(head -n 1 "$dir/$rig" 2>/dev/null || true)
  output=""
  [ -f "$dir/$rig.log" ] && output="; guest output in $dir/$rig.log"
  case "$line" in
    ran|ran:*) echo "kernel rig $rig: ${line}${output}" ;;
    failed:*) echo "kernel rig $rig: ran and failed (${line#failed: })${output}" ;;
    skipped:*) echo "kernel rig $rig: skipped (${line#skipped: })"; missing=1 ;;
    *) echo "kernel rig $rig: did not run"; missing=1 ;;
  esac
done
if [ $missing -eq 1 ] && [ -n "$qemu" ]; then
  echo "kernel rig: QEMU is installed ($qemu), so every kernel rig must run here"
  exit 1
fi
exit 0
