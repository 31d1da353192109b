#!/usr/bin/env bash
# The include check: every C++ source file (src, tests, tools, bench) and every
# header compiles on its own, so that none builds only where a file before it in a
# batch brought in what it uses. The usual builds compile the layers and the tests
# in batches (FERRO_UNITY_LAYERS, FERRO_UNITY_TESTS), and a batch hides a missing
# #include; this check reads each file alone, for its syntax only (no code is made),
# with the flags its target compiles it with: a configuration without batches in
# build-includes/ (its Qt meta-object sources made first), then each file of its
# compile database, and each header (on its own, with the flags of the sources
# beside it). CI runs it before the suite (.ci/run).
#   bash scripts/check-includes.sh        exits 1 naming each file that does not compile alone
# FERRO_JOBS sets the parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-includes
jobs="${FERRO_JOBS:-$(nproc)}"
FERRO_UNITY_LAYERS=OFF FERRO_UNITY_TESTS=OFF FERRO_WERROR=ON bash scripts/configure.sh "$dir" >/dev/null
# The meta-object sources the Qt files include, made by CMake's own step (its
# targets would build the libraries first).
find "$PWD/$dir" -name AutogenInfo.json -print0 |
  xargs -0 -r -n 1 -P "$jobs" sh -c 'cd "$(dirname "$1")/../.." && cmake -E cmake_autogen "$1" RelWithDebInfo' sh
exec python3 scripts/check-includes.py "$dir" "$jobs"
