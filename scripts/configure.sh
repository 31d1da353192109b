#!/usr/bin/env bash
# The one configure step of every script that builds (run.sh, run-line.sh, test.sh,
# bench.sh, check-clang.sh, check-includes.sh): a build folder is configured the
# same whichever of them comes first, so the program the window runs is the one
# the suite (and CI) built and tested. Each option below is given every time, so
# a value an earlier script left in the folder's cache never outlives it.
#   bash scripts/configure.sh DIR [cmake options...]   (run from the project's folder)
# From the environment: FERRO_WERROR (default OFF), FERRO_LINE_TABLES (ON),
# FERRO_UNITY_LAYERS and FERRO_UNITY_TESTS (ON: sources compile in batches,
# cmake/BuildSpeed.cmake; scripts/check-includes.sh compiles each file alone). The
# options after DIR come last (a sanitizer, the compiler). ccache is used where it
# is installed.
set -euo pipefail
dir="${1:?usage: scripts/configure.sh DIR [cmake options...]}"
shift
flags=(-DFERRO_WERROR="${FERRO_WERROR:-OFF}")
# Line tables only for the debug information (cmake/BuildSpeed.cmake).
flags+=(-DFERRO_LINE_TABLES="${FERRO_LINE_TABLES:-ON}")
flags+=(-DFERRO_UNITY_LAYERS="${FERRO_UNITY_LAYERS:-ON}" -DFERRO_UNITY_TESTS="${FERRO_UNITY_TESTS:-ON}")
launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER= -DCMAKE_C_COMPILER_LAUNCHER=)
command -v ccache >/dev/null 2>&1 &&
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" "${launcher[@]}" "$@"
