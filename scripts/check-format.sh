#!/usr/bin/env bash
# The C++ layout check: every tracked C++ file is laid out as clang-format lays it out
# with the project's .clang-format. Files written before the check came in and never
# laid out since are listed in scripts/format-pending.txt; they are left alone until
# they are formatted on their own, and then taken off the list. A file not on the list
# (every new file) must stay clean.
#   bash scripts/check-format.sh            check; exits 1 naming each file that differs
#   bash scripts/check-format.sh --pending  write the pending list from today's tree
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed" >&2; exit 2; }
pending=scripts/format-pending.txt

# Files clang-format would change, one per line, sorted. Each batch of 40 files prints
# its names in one short write, so parallel batches never interleave.
differing() {
  git ls-files '*.cpp' '*.h' '*.c' |
    xargs -r -n 40 -P "$(nproc)" sh -c \
      'clang-format --dry-run -Werror "$@" 2>&1 |
         sed -n "s/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p" | sort -u' sh |
    sort -u
}

if [ "${1:-}" = "--pending" ]; then
  { echo "# C++ files not yet laid out by clang-format (scripts/check-format.sh --pending)"
    differing; } > "$pending"
  echo "check-format: $(grep -vc '^#' "$pending") files pending"
  exit 0
fi

new=$(comm -23 <(differing) <(grep -v '^#' "$pending" 2>/dev/null | sort -u))
if [ -n "$new" ]; then
  echo "check-format: these files differ from clang-format's layout (run clang-format -i on them):" >&2
  echo "$new" | sed 's/^/  /' >&2
  exit 1
fi
done_now=$(comm -13 <(differing) <(grep -v '^#' "$pending" 2>/dev/null | sort -u) | grep -c . || true)
echo "check-format: clean ($(grep -vc '^#' "$pending") files pending; $done_now of them clean now and can leave the list)"
