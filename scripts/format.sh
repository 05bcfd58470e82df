#!/usr/bin/env bash
# Formats the C++ sources (src/, db/, tests/, bench/) with clang-format in the house style of
# .clang-format.
#   scripts/format.sh            formats every source in place
#   scripts/format.sh --check    changes nothing: names each source that is not formatted,
#                                and fails when there is one
#   scripts/format.sh FILE...    formats these files only
set -euo pipefail
cd "$(dirname "$0")/.."
CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
command -v "$CLANG_FORMAT" >/dev/null || { echo "format.sh: $CLANG_FORMAT not found (Debian package clang-format)" >&2; exit 2; }

sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -- 'src/*.cpp' 'src/*.h' 'db/*.cpp' 'db/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h'
  else
    find src db tests bench -name '*.cpp' -o -name '*.h' | sort
  fi
}

if [ "${1:-}" = "--check" ]; then
  unformatted=0
  while IFS= read -r f; do
    if ! "$CLANG_FORMAT" --style=file --dry-run --Werror "$f" >/dev/null 2>&1; then
      echo "not formatted: $f"
      unformatted=$((unformatted + 1))
    fi
  done < <(sources)
  if [ "$unformatted" -gt 0 ]; then
    echo "$unformatted sources are not formatted: scripts/format.sh formats them." >&2
    exit 1
  fi
  echo "Every source is formatted."
  exit 0
fi

if [ $# -gt 0 ]; then
  "$CLANG_FORMAT" --style=file -i "$@"
else
  sources | xargs -r "$CLANG_FORMAT" --style=file -i
fi
