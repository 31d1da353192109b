#!/usr/bin/env bash
# The include check (scripts/check-includes.py) on a small tree of its own: a
# source that compiles only after a file that brought in what it uses, and a
# header that lacks an include its includers all happen to have, are each named
# and fail the check; the same tree with the includes in place passes.
set -uo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/ferro-include-check-XXXXXX")"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
mkdir -p "$tree/src/part" "$work/build"
cd "$tree" && git init -q . || exit 1
cat >src/part/Names.h <<'TEXT'
#pragma once
#include <string>
#include <vector>
inline std::vector<std::string> Names() { return {"a"}; }
TEXT
# Lacks <map>, which every source includes before it.
cat >src/part/Table.h <<'TEXT'
#pragma once
#include <string>
inline std::map<std::string, int> Table() { return {}; }
TEXT
# Compiles in a batch after Names.cpp only: it uses std::vector without <vector>.
cat >src/part/Uses.cpp <<'TEXT'
#include <string>
int Count(const std::vector<std::string>& names) { return static_cast<int>(names.size()); }
TEXT
cat >src/part/Names.cpp <<'TEXT'
#include "part/Names.h"
#include <map>
#include "part/Table.h"
int First() { return static_cast<int>(Names().size() + Table().size()); }
TEXT
git add -A
entries=""
for file in src/part/Uses.cpp src/part/Names.cpp; do
  entries+="${entries:+,}{\"directory\": \"$work/build\", \"file\": \"$tree/$file\","
  entries+=" \"command\": \"c++ -I$tree/src -std=c++20 -o x.o -c $tree/$file\"}"
done
echo "[$entries]" >"$work/build/compile_commands.json"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
out="$(python3 "$src/scripts/check-includes.py" "$work/build" 2 "$tree" 2>&1)"
status=$?
[ "$status" -eq 1 ] || fail "the check ended with $status on the faults: $out"
for name in src/part/Uses.cpp src/part/Table.h; do
  grep -q "^  $name$" <<<"$out" || fail "the check did not name $name: $out"
done
for name in src/part/Names.cpp src/part/Names.h; do
  grep -q "^  $name$" <<<"$out" && fail "the check named $name, which compiles alone: $out"
done

sed -i 's|#include <string>|#include <string>\n#include <vector>|' src/part/Uses.cpp
sed -i 's|#include <string>|#include <map>\n#include <string>|' src/part/Table.h
out="$(python3 "$src/scripts/check-includes.py" "$work/build" 2 "$tree" 2>&1)"
status=$?
[ "$status" -eq 0 ] || fail "the check ended with $status on a sound tree: $out"
grep -q "2 sources and 2 headers compile on their own" <<<"$out" || fail "the check said: $out"

[ "$failures" -eq 0 ] || exit 1
echo "include check: every case held"
