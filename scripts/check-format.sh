#!/usr/bin/env bash
# Checks that every C++ source and header of the tree is formatted as
# .clang-format says. Prints clang-format's complaints and exits non-zero
# when any file differs; changes nothing. Build folders are skipped.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

if ! command -v clang-format >/dev/null 2>&1; then
  echo "clang-format not found: install it with scripts/install-deps.sh" >&2
  exit 2
fi

mapfile -d '' files < <(find . \( -path './build' -o -path './build-*' -o -path './.git' \) -prune -o \
  -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

if [ ${#files[@]} -eq 0 ]; then
  echo "no C++ files found below $root" >&2
  exit 2
fi

clang-format --style=file --dry-run --Werror "${files[@]}"
