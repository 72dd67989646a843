#!/usr/bin/env bash
# Builds the benchmarks in their own folder and runs them: the receive
# pipeline and libvterm on the same corpora, in one run, then the table of
# MB/s and ratios. Arguments go to vantrel-bench, for example
#   bash bench/run.sh --corpus-kb=256 --benchmark_filter=dense
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-bench -G Ninja -DVANTREL_BENCH=ON -DVANTREL_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-bench -j "$jobs" --target vantrel-bench
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec build-bench/bench/vantrel-bench --benchmark_color=false "$@"
