#!/usr/bin/env bash
# Builds the benchmarks (RelWithDebInfo, build/) and runs them. Each benchmark
# program prints Google Benchmark's table, then every figure against its baseline
# measured in the same run (ours / baseline; above 1: ours is slower). Figures and
# what they mean: docs/PERFORMANCE.md.
#   scripts/bench.sh                       the device path, settings, line and window benchmarks
#   scripts/bench.sh --all                 also the utility ciphers and integers
#   BENCH_FILTER=Settings scripts/bench.sh only the benchmarks whose names match
# The whole run takes over an hour and a half: the shift on the real clock
# (BM_MpShift/1/1) is 100 passes of half a minute each. FERRO_SHIFT_PASSES=N runs
# N passes instead; BENCH_FILTER leaves it out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="${FERRO_JOBS:-$(nproc)}"
programs=(bench_platform bench_device bench_run)
if [[ "${1:-}" == "--all" ]]; then programs+=(bench_util); fi
bash scripts/configure.sh build >/dev/null
# The window benchmark is there only with the Qt layers.
if grep -q "^FERRO_BUILD_UI:BOOL=ON" build/CMakeCache.txt; then programs+=(bench_ui); fi
cmake --build build -j "$jobs" --target "${programs[@]}" bench_sim
filter="${BENCH_FILTER:-.}"
if [[ "BM_MpShift" =~ $filter ]]; then
  echo "bench: the real-clock shift (BM_MpShift/1/1) runs ${FERRO_SHIFT_PASSES:-100} passes of about 30 s each;" \
    "the whole run takes over an hour and a half with 100 (FERRO_SHIFT_PASSES sets the count)"
fi
for program in "${programs[@]}"; do
  echo "== $program"
  "build/bench/$program" --benchmark_filter="$filter" --benchmark_min_time="${BENCH_MIN_TIME:-0.2}"
done
# System calls of one SG_IO command against the bare one (strace, where installed).
if [[ "SgIoCalls" =~ $filter ]]; then
  echo "== SG_IO system calls per command"
  bash scripts/count-sgio-syscalls.sh
fi
# The line's memory: each benchmark in a process of its own (resident memory).
for memory in ProgramLog FullLog; do
  if [[ "$memory" =~ $filter ]]; then
    echo "== bench_sim $memory"
    build/bench/bench_sim --benchmark_filter="$memory"
  fi
done
