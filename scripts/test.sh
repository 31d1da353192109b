#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite.
#   scripts/test.sh              plain build in build/
#   FERRO_SANITIZE=asan scripts/test.sh   AddressSanitizer + UBSan build in build-asan/
#   FERRO_SANITIZE=tsan scripts/test.sh   ThreadSanitizer build in build-tsan/
#   FERRO_WERROR=ON scripts/test.sh       warnings are errors (as in CI)
#   FERRO_JOBS=3 ...                      parallel jobs (default: every core)
# A sanitizer report ends its process with status 23 in those builds
# (cmake/SanitizerOptions.cpp), so it fails its test whatever status the test
# expects; the suppressions (scripts/lsan.supp, scripts/tsan.supp) hold only
# reports with no frame of ours, each with its reason.
# The sanitizer suites are not part of .ci/run (whole-suite ASan or TSan takes
# hours on CI's two cores); run them here before changes to threads or memory.
# Nor is the clang build: scripts/check-clang.sh builds everything with clang in
# build-clang/ and runs the suite there (FERRO_WERROR and FERRO_JOBS as here).
# ccache is used where it is installed. The build folder is configured as every
# script configures it (scripts/configure.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
san="${FERRO_SANITIZE:-}"
dir=build
flags=()
# The limit of a test that sets none: sanitizer builds run several times slower
# (their own tests' limits grow alike, cmake/Sanitizers.cmake).
limit=900
case "$san" in
  "") ;;
  asan) dir=build-asan; flags+=(-DFERRO_ASAN=ON); limit=2700
        export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp ${LSAN_OPTIONS:-}" ;;
  tsan) dir=build-tsan; flags+=(-DFERRO_TSAN=ON); limit=4500
        export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp ${TSAN_OPTIONS:-}" ;;
  *) echo "unknown FERRO_SANITIZE=$san" >&2; exit 2 ;;
esac
jobs="${FERRO_JOBS:-$(nproc)}"
# The options every script's build shares (FERRO_WERROR, line tables, batches,
# ccache): scripts/configure.sh.
bash scripts/configure.sh "$dir" "${flags[@]}"
cmake --build "$dir" -j "$jobs"
src=$PWD
# The window scenarios that run at once beside the pool: half as many as the
# jobs, at least two. Each is an X server, a window and a script that polls it;
# every scenario at once beside a full pool on a loaded machine starved each
# other past their limits. In a sanitizer build they take processors of the pool
# instead (tests/CMakeLists.txt): none runs beside it.
windows=$((jobs < 4 ? 2 : jobs / 2))
[ -z "$san" ] || windows=0
cd "$dir"
# Every test that computes takes processors of a pool as large as the jobs (one,
# the kernel rigs two: RESOURCE_GROUPS "cpus"); the window acceptance scenarios,
# which mostly wait on the window, take a place of their own ("windows") beside
# them (but in a sanitizer build, above).
slots=$((jobs < 2 ? 2 : jobs))
printf '{"version": {"major": 1, "minor": 0}, "local": [{"cpus": [{"id": "0", "slots": %d}], "windows": [{"id": "0", "slots": %d}]}]}\n' \
  "$slots" "$((windows < 1 ? 1 : windows))" >cpu-pool.json
# The kernel rigs leave their verdicts in Testing/kernel-rigs (--verdict), each
# rig's guest output beside its verdict (<rig>.log); after the suite a line names
# each rig, what it ran and that file, and where QEMU is installed a rig that was
# skipped or did not run fails the run. The rigs are listed before the suite:
# a listing after it would write over the suite's Testing/Temporary/LastTest.log.
rm -rf Testing/kernel-rigs
mapfile -t rigs < <(ctest -N -L '^kernel$' | sed -n 's/^ *Test *#[0-9]*: \(kernel_rig[A-Za-z0-9_]*\)$/\1/p')
status=0
ctest --output-on-failure -j "$((slots + windows))" --resource-spec-file "$PWD/cpu-pool.json" --timeout "$limit" || status=$?
if [ ${#rigs[@]} -gt 0 ]; then
  bash "$src/scripts/kernel-rig-report.sh" Testing/kernel-rigs "${rigs[@]}" || status=1
fi
exit $status
