#!/usr/bin/env bash
# The kernel rig's verdicts (scripts/kernel-test.sh, scripts/kernel-rig-report.sh)
# against a fake QEMU: skipped only where QEMU cannot be had; QEMU refusing its
# command line, a guest that never boots, a kernel that panics at boot, a driver
# that does not load and a module the kernel lacks are failures with the guest's
# console; a boot's time counts from QEMU's start of the machine, not from
# QEMU's own start; a boot that timed out or panicked once is retried; a guest that ran
# no test, whose every test skipped or that skipped a test for a tool the host
# lacks fails however its program ended; the report fails where QEMU is
# installed and a rig did not run.
#
#   rig-verdicts-test.sh KERNEL_RIG_HOST WORK_DIR
#
# WORK_DIR holds a fake build and a fake kernel cache (neither may lie below /tmp
# or /run, which the guest replaces: there the test skips, 77).
set -uo pipefail
host_tool=$1
work=$2
src=$(cd "$(dirname "$0")/../../.." && pwd)
case "$work/" in /tmp/*|/run/*) echo "SKIPPED: the work folder $work lies below /tmp or /run"; exit 77 ;; esac
rm -rf "$work" && mkdir -p "$work" || exit 1
work=$(cd "$work" && pwd)

# A fake build: the real host tool, a guest test program that never runs.
mkdir -p "$work/build/tests/kernel"
ln -s "$host_tool" "$work/build/tests/kernel/kernel_rig_host"
printf '#!/bin/sh\nexit 0\n' > "$work/build/tests/kernel/test_kernel"
chmod +x "$work/build/tests/kernel/test_kernel"

# A fake kernel package, busybox and udev in the cache, found offline.
kver=9.9.9-fake
kroot="$work/cache/linux-image-$kver"
mkdir -p "$kroot/boot" "$kroot/lib/modules/$kver/kernel" "$work/cache/busybox-static/bin" "$work/cache/udev/bin" "$work/cache/udev/lib/systemd"
: > "$kroot/boot/vmlinuz-$kver"
make_modules() {
  : > "$kroot/lib/modules/$kver/modules.dep"
  grep -hv '^#' "$src/tests/kernel/guest/modules.list" "$src/tests/kernel/guest/gadget-modules.list" | while read -r name; do
    [ -n "$name" ] && [ "$name" != "${1:-}" ] || continue
    : > "$kroot/lib/modules/$kver/kernel/$name.ko"
    echo "kernel/$name.ko:" >> "$kroot/lib/modules/$kver/modules.dep"
  done
}
make_modules
printf '#!/bin/sh\n[ "$1" = cpio ] && cat >/dev/null\nexit 0\n' > "$work/cache/busybox-static/bin/busybox"
printf '#!/bin/sh\nexit 0\n' > "$work/cache/udev/bin/udevadm"
chmod +x "$work/cache/busybox-static/bin/busybox" "$work/cache/udev/bin/udevadm"

# No registry: apt-cache knows nothing, apt-get fails.
mkdir -p "$work/bin"
printf '#!/bin/sh\nexit 0\n' > "$work/bin/apt-cache"
printf '#!/bin/sh\nexit 1\n' > "$work/bin/apt-get"
printf '#!/bin/sh\necho x86_64\n' > "$work/bin/uname"
chmod +x "$work/bin/apt-cache" "$work/bin/apt-get" "$work/bin/uname"

# The fake QEMU (first on PATH, and FERRO_KERNEL_QEMU): what it does is
# FAKE_QEMU; each start adds a line to starts.
cat > "$work/bin/qemu-system-x86_64" <<'EOF'
#!/bin/bash
work=$(cd "$(dirname "$0")/.." && pwd)
echo "$*" >> "$work/starts"
run="" console=""
for a in "$@"; do
  case "$a" in
    file:*) console=${a#file:} ;;
    local,path=*,mount_tag=rigout*) run=${a#local,path=}; run=${run%%,*} ;;
  esac
done
# The guest's output: gtest's summary of TOTAL tests of which SKIPPED skipped,
# the first with the skip message MESSAGE.
guest_output() {
  local total=$1 skipped=$2 message=${3:-runs in another layout}
  echo "guest test output"
  if [ "$skipped" -gt 0 ]; then
    printf '[ RUN      ] KernelFake.One\ntests/kernel/FakeTest.cpp:12: Skipped\n%s\n\n' "$message"
    echo "[  SKIPPED ] KernelFake.One (0 ms)"
  fi
  echo "[==========] $total tests from 1 test suite ran. (5 ms total)"
  echo "[  PASSED  ] $((total - skipped)) tests."
  [ "$skipped" -eq 0 ] || echo "[  SKIPPED ] $skipped tests, listed below:"
}
boot() {
  touch "$run/booted"
  guest_output "${2:-3}" "${3:-0}" "${4:-}" > "$run/guest.log"
  echo "$1" > "$run/rc"
  exit 0
}
# The console comes whole (the rig's boot time counts from its making).
say() { echo "$1" > "$console.part" && mv "$console.part" "$console"; }
panic() { say "Kernel panic - not syncing: IO-APIC + timer doesn't work!"; exit 0; }
# A QEMU slow to start (as on a loaded machine) takes longer than the boot's
# 2 s before it does what its mode says.
case "$FAKE_QEMU" in slow-*) sleep 3; FAKE_QEMU=${FAKE_QEMU#slow-} ;; esac
case "$FAKE_QEMU" in
  refuse) echo "qemu-system-x86_64: -device usb-hub,port=99: Bus 'xhci.0' does not have a port 99" >&2; exit 1 ;;
  hang) say "console: still waiting for the timer"; exec sleep 600 ;;
  panic) panic ;;
  panic-once) [ "$(wc -l < "$work/starts")" -gt 1 ] && boot 0; panic ;;
  hang-once) [ "$(wc -l < "$work/starts")" -gt 1 ] && boot 0; say "console: slow"; exec sleep 600 ;;
  no-driver) say "rig guest: the driver sg.ko did not load"; exit 0 ;;
  boots) boot 0 ;;
  tests-fail) boot 1 ;;
  no-tests) boot 0 0 0 ;;
  all-skip) boot 0 2 2 ;;
  some-skip) boot 0 3 1 ;;
  no-mkfs) boot 0 3 1 "the host has no mkfs.ext4 (e2fsprogs)" ;;
  no-summary) touch "$run/booted"; echo "guest test output" > "$run/guest.log"; echo 0 > "$run/rc"; exit 0 ;;
esac
exit 3
EOF
chmod +x "$work/bin/qemu-system-x86_64"

failures=0
# case NAME FAKE_QEMU WANT_STATUS WANT_VERDICT WANT_STARTS WANT_TEXT [MISSING_MODULE]
check() {
  local name=$1 mode=$2 want_rc=$3 want_verdict=$4 want_starts=$5 want_text=$6 missing=${7:-}
  # The initramfs is built once and kept, but for the case of a module lacking.
  [ -z "$missing" ] || { make_modules "$missing"; rm -f "$work"/cache/initrd-*; }
  rm -rf "$work/starts" "$work/verdicts-new"
  : > "$work/starts"
  local out rc qemu="$work/bin/qemu-system-x86_64" boot_limit=300
  [ "$mode" = none ] && qemu="$work/bin/no-such-qemu"
  # The boot time counts from the console QEMU makes: a fake that hangs has
  # written its console line by then and times out after its 2 s whatever the
  # machine's load; every other fake ends or boots, and a boot's limit (the
  # rig's own 300 s) and the rig's (600 s) only guard against a hang.
  case "$mode" in hang*|slow-*) boot_limit=2 ;; esac
  out=$(PATH="$work/bin:$PATH" FAKE_QEMU=$mode FERRO_KERNEL_QEMU=$qemu FERRO_KERNEL_INSTALL=0 \
    FERRO_KERNEL_CACHE="$work/cache" FERRO_KERNEL_BOOT_TIMEOUT=$boot_limit \
    bash "$src/scripts/kernel-test.sh" --build "$work/build" --timeout 600 --verdict "$work/verdicts-new/verdict" 2>&1)
  rc=$?
  [ -z "$missing" ] || { make_modules; rm -f "$work"/cache/initrd-*; }
  local verdict starts problems=""
  verdict=$(cat "$work/verdicts-new/verdict" 2>/dev/null || echo "(none)")
  starts=$(wc -l < "$work/starts")
  [ "$rc" = "$want_rc" ] || problems+=" status $rc, not $want_rc;"
  case "$verdict" in $want_verdict) ;; *) problems+=" verdict '$verdict', not '$want_verdict';" ;; esac
  [ "$starts" = "$want_starts" ] || problems+=" QEMU started $starts times, not $want_starts;"
  grep -qF -- "$want_text" <<<"$out" || problems+=" no '$want_text' in the output;"
  if [ "$starts" -gt 0 ] && ! grep -q 'no_timer_check' "$work/starts"; then
    problems+=" the kernel's command line lacks no_timer_check;"
  fi
  if [ -n "$problems" ]; then
    echo "FAIL $name:$problems"
    echo "$out" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

check "no QEMU: skipped" none 77 "skipped: *" 0 "SKIPPED: kernel rig"
check "QEMU refuses its command line" refuse 1 "failed: QEMU did not run the guest*" 1 "does not have a port 99"
check "the guest never boots: two tries" hang 1 "failed: the guest did not boot within 2 s, twice" 2 "still waiting for the timer"
check "the kernel panics at boot: two tries" panic 1 "failed: the guest's kernel panicked at boot, twice" 2 "IO-APIC + timer"
check "a boot that panicked once is retried" panic-once 0 "ran: 3 tests (0 skipped)" 2 "guest test output"
check "a boot that timed out once is retried" hang-once 0 "ran: 3 tests (0 skipped)" 2 "booting once more"
# The boot's time counts from QEMU's start of the machine (its console), not
# from QEMU's own start.
check "QEMU slow to refuse its command line" slow-refuse 1 "failed: QEMU did not run the guest*" 1 "does not have a port 99"
check "QEMU slow to start a guest that never boots" slow-hang 1 "failed: the guest did not boot within 2 s, twice" 2 "still waiting for the timer"
check "a driver that does not load" no-driver 1 "failed: the guest stopped before it booted*" 1 "the driver sg.ko did not load"
check "a module the kernel lacks" boots 1 "failed: kernel $kver has no module sg" 0 "FAILED: kernel rig" sg
check "the guest's tests fail" tests-fail 1 "failed: the guest tests ended with status 1" 1 "guest test output"
check "the guest's tests pass" boots 0 "ran: 3 tests (0 skipped)" 1 "guest test output"
check "some guest tests skip" some-skip 0 "ran: 2 tests (1 skipped)" 1 "guest test output"
check "the filter matches no test" no-tests 1 "failed: the guest ran no test: the filter '\*' matches none" 1 "FAILED: kernel rig"
check "every guest test skips" all-skip 1 "failed: every guest test skipped (2 of 2)" 1 "FAILED: kernel rig"
check "a test skips for a tool the host lacks" no-mkfs 1 "failed: guest tests skipped for a tool the host lacks (the host has no mkfs.ext4*" 1 "FAILED: kernel rig"
check "the guest prints no summary" no-summary 1 "failed: the guest printed no test summary" 1 "FAILED: kernel rig"
# The verdict's folder is made by the rig (ctest's Testing/kernel-rigs is not
# there before the first rig).
if [ "$(head -n 1 "$work/verdicts-new/verdict.log" 2>/dev/null)" = "guest test output" ]; then
  echo "ok   the guest's output is kept beside the verdict"
else
  echo "FAIL the guest's output is not kept in $work/verdicts-new/verdict.log"
  failures=$((failures + 1))
fi

# The report after the suite.
report() {
  local name=$1 qemu=$2 want_rc=$3 want_text=$4 out rc
  shift 4
  rm -rf "$work/verdicts" && mkdir -p "$work/verdicts"
  local v
  for v in "$@"; do echo "${v#*=}" > "$work/verdicts/${v%%=*}"; done
  out=$(FERRO_KERNEL_QEMU=$qemu bash "$src/scripts/kernel-rig-report.sh" "$work/verdicts" rig_a rig_b 2>&1)
  rc=$?
  if [ "$rc" = "$want_rc" ] && grep -qF -- "$want_text" <<<"$out"; then
    echo "ok   report: $name"
  else
    echo "FAIL report: $name: status $rc (want $want_rc), want '$want_text' in:"
    echo "$out" | sed 's/^/    /'
    failures=$((failures + 1))
  fi
}
report "both ran" "$work/bin/qemu-system-x86_64" 0 "kernel rig rig_b: ran: 3 tests (1 skipped)" "rig_a=ran: 2 tests (0 skipped)" "rig_b=ran: 3 tests (1 skipped)"
report "one failed (ctest fails it)" "$work/bin/qemu-system-x86_64" 0 "kernel rig rig_b: ran and failed (boom)" rig_a=ran "rig_b=failed: boom"
report "skipped where QEMU is installed" "$work/bin/qemu-system-x86_64" 1 "kernel rig rig_b: skipped (no kernel)" rig_a=ran "rig_b=skipped: no kernel"
report "not run where QEMU is installed" "$work/bin/qemu-system-x86_64" 1 "kernel rig rig_b: did not run" rig_a=ran
report "skipped where QEMU cannot be had" "$work/bin/no-such-qemu" 0 "kernel rig rig_a: skipped" "rig_a=skipped: no QEMU" "rig_b=skipped: no QEMU"

[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
rm -rf "$work"
echo "all cases passed"
