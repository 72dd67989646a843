#!/usr/bin/env bash
# Formats the C++ sources in place with the repository's .clang-format.
# Usage: scripts/format.sh [--check]   (--check changes nothing and fails
# when a file would change). Needs clang-format: scripts/deps.sh format.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || bash scripts/deps.sh format
mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' \
                                  'bench/*.cpp' 'bench/*.h')
if [ "${1:-}" = --check ]; then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
