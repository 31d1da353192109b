#!/usr/bin/env bash
# System calls of one command through the SG_IO transport (open, one request,
# close) between two device changes, against the bare open, request and close,
# counted with strace on the benchmark program (bench/platform/SgIoOpenBench.cpp,
# BM_SgIoCalls): each kind runs with 1,000 and with 11,000 opens, and the
# difference of the counts over 10,000 is what one open costs.
#   scripts/count-sgio-syscalls.sh    (after building bench_platform in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
program=build/bench/bench_platform
if ! command -v strace >/dev/null; then
  echo "strace is not installed: system calls not counted"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# "<name> <calls>" per system call of one run.
calls() {
  if ! strace -f -c -o "$work/raw" "$program" --benchmark_filter="^BM_SgIoCalls/kind:$1/opens:$2/" \
    >"$work/out" 2>&1; then
    cat "$work/out" >&2
    return 1
  fi
  awk '$NF != "total" && $1 ~ /^[0-9.]+$/ { print $NF, $4 }' "$work/raw" | sort
}
names=("tester mode, kept open" "bridge mode, kept open" "bare open, request, close")
declare -A totals
for kind in 0 1 2; do
  calls "$kind" 1000 >"$work/small"
  calls "$kind" 11000 >"$work/large"
  line=$(join -a1 -a2 -e 0 -o 0,1.2,2.2 "$work/small" "$work/large" |
    awk '{ d = ($3 - $2) / 10000; if (d >= 0.05) { printf "%s %.1f, ", $1, d; t += d } } END { printf "| %.1f", t }')
  totals[$kind]=${line##*| }
  printf '%-28s %s per open: %s\n' "${names[$kind]}" "${totals[$kind]}" "${line%| *}"
done
for kind in 0 1; do
  awk -v a="${totals[$kind]}" -v b="${totals[2]}" -v n="${names[$kind]}" \
    'BEGIN { printf "%-28s %.2f times the bare system calls\n", n, a / b }'
done
