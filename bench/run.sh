#!/usr/bin/env bash
# Builds the benchmarks in their own folder and runs them: the receive
# pipeline and libvterm on the same corpora, in one run, then the table of
# MB/s and ratios. Arguments go to vantrel-bench, for example
#   bash bench/run.sh --corpus-kb=256 --benchmark_filter=dense
#   bash bench/run.sh --write-corpora=corpora     # only write the corpora
#   bash bench/run.sh --check-corpora=1024        # only check them
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-bench -G Ninja -DVANTREL_BENCH=ON -DVANTREL_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-bench -j "$jobs" --target vantrel-bench
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# The corpora must measure what they claim: every sequence carried out, and
# the fast path drawing what the naive one draws.
build-bench/bench/vantrel-bench --check-corpora=256 || echo "WARNING: the corpus check failed; the figures below measure other work" >&2
# Three rounds in random order, medians reported: other work on the machine
# then shifts every column alike instead of one.
exec build-bench/bench/vantrel-bench --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true "$@"
