#!/usr/bin/env bash
# The kernel rig: runs the guest tests (tests/kernel) on a real Linux kernel in a
# QEMU virtual machine with real USB controllers, hubs, USB disks and a SATA disk.
#
#   scripts/kernel-test.sh [--build DIR] [--layout NAME] [--filter GTEST_FILTER] [--timeout S]
#                          [--command 'SHELL COMMAND'] [--verdict FILE]
#
# --command runs that command in the guest instead of the tests (to look around:
# --command 'ls -l /sys/bus/usb/devices; cat /proc/partitions').
#
# It takes QEMU (qemu-system-x86), Debian's kernel (linux-image-amd64), a static
# busybox and udev from Debian's registry: QEMU is installed, the others are
# only unpacked into the rig's cache (FERRO_KERNEL_CACHE, default
# $XDG_CACHE_HOME/ferrodan-kernel or ~/.cache/ferrodan-kernel), never installed.
# The guest has no network. It mounts this machine's root read-only and runs the
# build's test_kernel there (chroot), so DIR must hold a build of this tree.
#
# A layout that sets RIG_REDIR_SLOTS (hubs) has its slots served from this
# machine: the script starts the build's tools/redir/ferrodan-redir before QEMU,
# with the sockets QEMU's usb-redir devices connect to and the guest's control
# folder in the run folder's "redir", and stops it when the guest is done.
#
# --verdict FILE: the rig's verdict goes to FILE as one line, "ran: N tests (K
# skipped)", "failed: REASON" or "skipped: REASON" (scripts/kernel-rig-report.sh
# reads them after ctest), and the guest's test output to FILE.log.
#
# The guest's tests pass only when some of them ran: a filter that matches no
# test, a guest whose every test skipped, or a test skipped because the host
# lacks a tool it needs ("the host has no ...": scripts/install-deps.sh installs
# them) fail the rig (status 1), however the guest program ended.
#
# Exit status: the guest tests' status; 77 (skipped) only when QEMU or Debian's
# packages (the kernel, busybox) cannot be had on this machine, or the machine
# cannot run the guest at all (not x86-64, the build below /tmp or /run). Any
# other step that fails is the rig's own failure (status 1): a module the
# kernel lacks, QEMU refusing its command line, a guest that does not boot (its
# console is shown). The guest boots once more when its first boot timed out or
# its kernel panicked (FERRO_KERNEL_BOOT_TIMEOUT, default 300 s, bounds a boot:
# from QEMU's making the guest's console until the guest has mounted the host's
# root).
set -Eeuo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build="$src/build"
layout=line
filter="*"
timeout=900
command=""
verdict=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --layout) layout=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --command) command=$2; shift 2 ;;
    --verdict) verdict=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--layout NAME] [--filter GTEST_FILTER] [--timeout S]" >&2; exit 2 ;;
  esac
done

say_verdict() { [ -z "$verdict" ] || { mkdir -p "$(dirname "$verdict")" && echo "$*" > "$verdict"; } || true; }
skip() { echo "SKIPPED: kernel rig: $*"; say_verdict "skipped: $*"; exit 77; }
fail() { echo "FAILED: kernel rig: $*"; say_verdict "failed: $*"; exit 1; }
# A step of preparing the guest that fails is the rig's own failure; only what
# the machine cannot have (skip) is no result.
trap 'fail "preparing the guest failed (line $LINENO)"' ERR
note() { echo "kernel rig: $*"; }
[ -z "$verdict" ] || rm -f "$verdict"

host_tool="$build/tests/kernel/kernel_rig_host"
guest_tests="$build/tests/kernel/test_kernel"
[ -x "$host_tool" ] && [ -x "$guest_tests" ] || fail "no kernel_rig_host or test_kernel in $build"
[ "$(uname -m)" = x86_64 ] || skip "the guest is an x86-64 machine"
# The guest lays its own /tmp, /run, /proc, /sys and /dev over the host's root.
hidden() { case "$1/" in /tmp/*|/run/*|/proc/*|/sys/*|/dev/*) return 0 ;; esac; return 1; }
hidden "$build" && skip "the build folder $build lies where the guest has its own folders (/tmp, /run)"

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo -n "$@"; else return 1; fi; }
apt_updated=0
apt_update_once() {
  [ $apt_updated -eq 1 ] && return 0
  apt_updated=1
  as_root apt-get update -qq >/dev/null 2>&1 || true
}

# --- QEMU -------------------------------------------------------------------
# FERRO_KERNEL_QEMU names another QEMU program (the rig's own tests give a fake one).
qemu_name=${FERRO_KERNEL_QEMU:-qemu-system-x86_64}
qemu=$(command -v "$qemu_name" || true)
if [ -z "$qemu" ] && [ "${FERRO_KERNEL_INSTALL:-1}" = 1 ]; then
  note "installing qemu-system-x86"
  if ! DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends qemu-system-x86 >/dev/null 2>&1; then
    apt_update_once
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends qemu-system-x86 >/dev/null 2>&1 || true
  fi
  qemu=$(command -v "$qemu_name" || true)
fi
[ -n "$qemu" ] || skip "$qemu_name cannot be had"

# --- kernel and busybox, unpacked into the cache -----------------------------
cache="${FERRO_KERNEL_CACHE:-${XDG_CACHE_HOME:-${HOME:-$build}/.cache}/ferrodan-kernel}"
mkdir -p "$cache" || fail "no cache folder $cache"
cache=$(cd "$cache" && pwd)
hidden "$cache" && skip "the cache folder $cache lies where the guest has its own folders (/tmp, /run)"
# Unpacks the newest .deb of package $1 into $cache/$2 (downloaded when absent).
unpack() {
  local pkg=$1 dir=$2 deb
  [ -d "$cache/$dir" ] && return 0
  deb=$(ls "$cache"/"${pkg}"_*.deb 2>/dev/null | tail -1 || true)
  if [ -z "$deb" ]; then
    (cd "$cache" && apt-get download "$pkg" >/dev/null 2>&1) || { apt_update_once; (cd "$cache" && apt-get download "$pkg" >/dev/null 2>&1) || return 1; }
    deb=$(ls "$cache"/"${pkg}"_*.deb 2>/dev/null | tail -1 || true)
    [ -n "$deb" ] || return 1
  fi
  rm -rf "$cache/$dir.part" && mkdir -p "$cache/$dir.part" && dpkg-deb -x "$deb" "$cache/$dir.part" && mv "$cache/$dir.part" "$cache/$dir"
}
kpkg=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/.*Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -1 || true)
if [ -z "$kpkg" ]; then
  apt_update_once
  kpkg=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/.*Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -1 || true)
fi
if [ -z "$kpkg" ]; then
  # Offline: a kernel unpacked before is good enough.
  kpkg=$(cd "$cache" && ls -d linux-image-[0-9]* 2>/dev/null | grep -v '\.deb$\|\.part$' | tail -1 || true)
fi
[ -n "$kpkg" ] || skip "Debian's kernel package cannot be found"
unpack "$kpkg" "$kpkg" || skip "$kpkg cannot be downloaded"
unpack busybox-static busybox-static || skip "busybox-static cannot be downloaded"
# The guest's udev (for the device-change watcher) comes from the udev package;
# without it the watcher's tests skip.
udevd=""
if unpack udev udev && [ -x "$cache/udev/bin/udevadm" ]; then
  ln -sfn ../../bin/udevadm "$cache/udev/lib/systemd/systemd-udevd"
  udevd="$cache/udev/lib/systemd/systemd-udevd"
fi
kroot="$cache/$kpkg"
kver=$(ls "$kroot/lib/modules" | head -1)
vmlinuz="$kroot/boot/vmlinuz-$kver"
[ -f "$vmlinuz" ] || fail "no kernel image in $kpkg"
busybox="$cache/busybox-static/bin/busybox"
[ -x "$busybox" ] || fail "no busybox in busybox-static"

# --- initramfs ---------------------------------------------------------------
[ -f "$kroot/lib/modules/$kver/modules.dep" ] || "$busybox" depmod -b "$kroot" "$kver"
key=$(cat tests/kernel/guest/init tests/kernel/guest/modules.list tests/kernel/guest/gadget-modules.list "$busybox" | md5sum | cut -c1-12)
initrd="$cache/initrd-$kver-$key.gz"
if [ ! -f "$initrd" ]; then
  note "building the initramfs for $kver"
  stage=$(mktemp -d)
  mkdir -p "$stage/bin" "$stage/lib/modules"
  cp "$busybox" "$stage/bin/busybox"
  cp tests/kernel/guest/init "$stage/init"
  chmod +x "$stage/init"
  dep="$kroot/lib/modules/$kver/modules.dep"
  declare -A seen=()
  order=()
  # Depth first: every module after the ones it needs.
  add_module() {
    local rel=$1 need
    [ -n "${seen[$rel]:-}" ] && return 0
    seen[$rel]=1
    for need in $(sed -n "s|^$rel: *||p" "$dep"); do add_module "$need"; done
    order+=("$rel")
  }
  while read -r name; do
    case "$name" in ''|'#'*) continue ;; esac
    rel=$(grep -E "/(${name//-/[-_]})\.ko(\.xz|\.zst)?:" "$dep" | head -1 | cut -d: -f1 || true)
    [ -n "$rel" ] || { rm -rf "$stage"; fail "kernel $kver has no module $name"; }
    add_module "$rel"
  done < tests/kernel/guest/modules.list
  # Copies module $1 (relative to the kernel's module folder) into folder $2 of
  # the initramfs, unpacked, and names it in that folder's list $3.
  stage_module() {
    local rel=$1 to=$2 list=$3 flat
    flat=$(basename "$rel")
    case "$flat" in
      *.xz) xz -dc "$kroot/lib/modules/$kver/$rel" > "$to/${flat%.xz}"; flat=${flat%.xz} ;;
      *.zst) zstd -qdc "$kroot/lib/modules/$kver/$rel" > "$to/${flat%.zst}"; flat=${flat%.zst} ;;
      *) cp "$kroot/lib/modules/$kver/$rel" "$to/$flat" ;;
    esac
    echo "$flat" >> "$to/$list"
  }
  for rel in "${order[@]}"; do stage_module "$rel" "$stage/lib/modules" load.list; done
  # The gadget server's drivers (with what they need that the guest does not load
  # at boot) go beside them, for the server to load (gadget.list, in load order).
  booted=${#order[@]}
  while read -r name; do
    case "$name" in ''|'#'*) continue ;; esac
    rel=$(grep -E "/(${name//-/[-_]})\.ko(\.xz|\.zst)?:" "$dep" | head -1 | cut -d: -f1 || true)
    [ -n "$rel" ] || { rm -rf "$stage"; fail "kernel $kver has no module $name"; }
    add_module "$rel"
  done < tests/kernel/guest/gadget-modules.list
  mkdir -p "$stage/lib/modules/gadget"
  for rel in "${order[@]:$booted}"; do stage_module "$rel" "$stage/lib/modules/gadget" gadget.list; done
  (cd "$stage" && find . | "$busybox" cpio -o -H newc 2>/dev/null | gzip -1 > "$initrd.part") && mv "$initrd.part" "$initrd"
  rm -rf "$stage"
fi

# --- the guest ---------------------------------------------------------------
run=$(mktemp -d "${TMPDIR:-/tmp}/ferro-rig.XXXXXX")
trap 'rm -rf "$run"' EXIT
RIG_ARGS=()
RIG_DISKS=0
# A layout whose slots the host's redirect server serves sets this to their count.
RIG_REDIR_SLOTS=0
rig_disk() { truncate -s "${2}M" "$run/$1.img"; RIG_ARGS+=(-drive "if=none,id=$1,file=$run/$1.img,format=raw,cache=unsafe"); }
rig_layout_line() { echo "$1" >> "$run/layout.txt"; }
rig_usb() {
  RIG_ARGS+=(-device "usb-storage,id=$1,bus=$2,port=$3,drive=$1,serial=RIG$(echo "$1" | tr a-z A-Z)")
  rig_layout_line "$1 RIG$(echo "$1" | tr a-z A-Z) ${2%.0} $3"
}
[ -f "tests/kernel/layouts/$layout.sh" ] || { echo "no layout $layout" >&2; say_verdict "failed: no layout $layout"; exit 2; }
: > "$run/layout.txt"
# shellcheck source=/dev/null
. "tests/kernel/layouts/$layout.sh"
"${layout//-/_}_layout"

# The redirect server runs on the host beside QEMU, listening before QEMU
# connects to it (and again for a second boot); it ends with the rig.
redir_pid=""
stop_redir() {
  [ -n "$redir_pid" ] || return 0
  kill "$redir_pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$redir_pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$redir_pid" 2>/dev/null || true
  redir_pid=""
}
if [ "$RIG_REDIR_SLOTS" -gt 0 ]; then
  redir_tool="$build/tools/redir/ferrodan-redir"
  [ -x "$redir_tool" ] || fail "no ferrodan-redir in $build (the layout $layout needs it)"
  mkdir -p "$run/redir"
  "$redir_tool" --sockets "$run/redir" --control "$run/redir" --slots "$RIG_REDIR_SLOTS" \
    --ready "$run/redir/listening" --seconds "$timeout" > "$run/redir/server.log" 2>&1 &
  redir_pid=$!
  trap 'stop_redir; rm -rf "$run"' EXIT
  # A bound, not a measure: the server listens within a second.
  for _ in $(seq 1200); do [ -f "$run/redir/listening" ] || ! kill -0 "$redir_pid" 2>/dev/null && break; sleep 0.1; done
  if [ ! -f "$run/redir/listening" ]; then
    cat "$run/redir/server.log" 2>/dev/null || true
    fail "the redirect server did not listen within 120 s"
  fi
fi

echo "$run" > "$run/host-run"
echo "$udevd" > "$run/udevd"
cat > "$run/cmd" <<EOF
export FERRO_KERNEL_RIG=/tmp/rig HOME=/tmp TMPDIR=/tmp PATH=/usr/sbin:/usr/bin:/sbin:/bin
cd /tmp
exec "$guest_tests" --gtest_filter='$filter' --gtest_color=no
EOF
if [ -n "$command" ]; then sed -i '$d' "$run/cmd"; echo "$command" >> "$run/cmd"; fi

# The kernel's command line does not rest on the emulated processor keeping up
# with the host's clock: under load TCG falls behind, and the kernel's check of
# the IO-APIC timer then panics at boot ("IO-APIC + timer doesn't work!").
# no_timer_check skips that check; the rest of the boot does not depend on it.
boot() {
  rm -f "$run/booted" "$run/rc" "$run/boot-timeout" "$run/qemu-status" "$run/console.log" "$run/guest.log"
  set +e
  "$host_tool" --run "$run" --timeout "$1" --boot-timeout "${FERRO_KERNEL_BOOT_TIMEOUT:-300}" -- "$qemu" \
    -nodefaults -machine pc,accel=tcg -cpu max -smp "${FERRO_KERNEL_SMP:-2}" -m 768 \
    -display none -no-reboot -nic none \
    -serial "file:$run/console.log" \
    -kernel "$vmlinuz" -initrd "$initrd" \
    -append "console=ttyS0 quiet loglevel=4 panic=-1 no_timer_check rig.disks=$RIG_DISKS" \
    -virtfs "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap" \
    -virtfs "local,path=$run,mount_tag=rigout,security_model=none" \
    -qmp "unix:$run/qmp.sock,server=on,wait=off" \
    -chardev "socket,id=rigctl,path=$run/ctl.sock,server=on,wait=off" \
    -device virtio-serial-pci -device virtserialport,chardev=rigctl,name=rig.ctl \
    "${RIG_ARGS[@]}"
  rc=$?
  set -e
}
console() {
  echo "---- guest console ----"
  tail -n "$1" "$run/console.log" 2>/dev/null || echo "(none)"
  echo "---- end of the guest console ----"
}

trap - ERR
started=$(date +%s)
for attempt in 1 2; do
  note "booting $kver with layout $layout ($RIG_DISKS disks)"
  left=$((timeout - ($(date +%s) - started)))
  [ $left -gt 0 ] || fail "no time left for another boot (--timeout $timeout)"
  boot "$left"
  [ -f "$run/booted" ] && break
  # Not booted: QEMU refused to start, the guest stopped before it mounted the
  # host's root (a driver it lacks, a panic), or it ran out of boot time. A
  # boot that timed out or a kernel that panicked gets one more try; the rest
  # would only fail the same way again.
  console 60
  qemu_status=$(cat "$run/qemu-status" 2>/dev/null || echo "unknown")
  if [ -f "$run/boot-timeout" ]; then
    why="the guest did not boot within $(cat "$run/boot-timeout") s"
  elif grep -q "Kernel panic" "$run/console.log" 2>/dev/null; then
    why="the guest's kernel panicked at boot"
  elif [ "$qemu_status" != "exit 0" ]; then
    fail "QEMU did not run the guest (QEMU $qemu_status; its message is above)"
  else
    fail "the guest stopped before it booted (QEMU $qemu_status; its console is above)"
  fi
  [ $attempt -eq 1 ] || fail "$why, twice"
  note "$why; booting once more"
done
cat "$run/guest.log" 2>/dev/null || true
[ -z "$verdict" ] || { mkdir -p "$(dirname "$verdict")" && cp "$run/guest.log" "$verdict.log"; } 2>/dev/null || true
if [ ! -f "$run/rc" ]; then
  console 80
  fail "the guest booted but left no exit status (status $rc)"
fi
# What the guest's tests did, from their summary: how many ran, how many of
# them skipped, and the skips for a tool the host lacks.
counted=""
if [ $rc -eq 0 ] && [ -z "$command" ]; then
  log="$run/guest.log"
  total=$(sed -n 's/^\[==========\] \([0-9][0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' "$log" 2>/dev/null | tail -n 1)
  skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9][0-9]*\) tests\{0,1\}, listed below:.*/\1/p' "$log" 2>/dev/null | tail -n 1)
  skipped=${skipped:-0}
  lacking=$(grep -A1 ': Skipped$' "$log" 2>/dev/null | grep '^the host has no' | sort -u | paste -sd ';' - || true)
  if [ -z "$total" ]; then
    counted="the guest printed no test summary"
  elif [ "$total" -eq 0 ]; then
    counted="the guest ran no test: the filter '$filter' matches none"
  elif [ -n "$lacking" ]; then
    counted="guest tests skipped for a tool the host lacks ($lacking; scripts/install-deps.sh installs it)"
  elif [ "$skipped" -ge "$total" ]; then
    counted="every guest test skipped ($total of $total)"
  fi
  if [ -n "$counted" ]; then
    echo "FAILED: kernel rig: $counted"
    rc=1
  fi
fi
if [ -n "$counted" ]; then
  say_verdict "failed: $counted"
elif [ $rc -ne 0 ]; then
  console 80
  say_verdict "failed: the guest tests ended with status $rc"
elif [ -n "$command" ]; then
  say_verdict "ran"
else
  say_verdict "ran: $((total - skipped)) tests ($skipped skipped)"
fi
if [ -n "$redir_pid" ]; then
  stop_redir
  [ $rc -eq 0 ] || { echo "---- redirect server ----"; tail -n 40 "$run/redir/server.log" 2>/dev/null || true; }
fi
note "guest finished with status $rc after $(( $(date +%s) - started )) s"
exit $rc
