#!/usr/bin/env bash
# Builds Vantrel with its tests and runs them headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-tests -G Ninja -DVANTREL_TESTS=ON >/dev/null
cmake --build build-tests -j "$jobs"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-tests --output-on-failure -j "$jobs"
