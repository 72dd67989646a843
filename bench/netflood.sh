#!/usr/bin/env bash
# Builds vantrel-netflood in the benchmarks' folder and runs it: a loopback
# host floods the network link, the real drain takes it. Arguments go to the
# program, for example
#   bash bench/netflood.sh --mb=100 --timers-mb=0 --corpus=basic
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
cmake -S . -B build-bench -G Ninja -DVANTREL_BENCH=ON -DVANTREL_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-bench -j "${JOBS:-4}" --target vantrel-netflood
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec build-bench/bench/vantrel-netflood "$@"
