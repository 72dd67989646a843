#!/usr/bin/env bash
# Builds Vantrel and starts it. Arguments go to the program (/E, /S port:baud, /N host:port).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
cmake -S . -B build -G Ninja -DVANTREL_TESTS=OFF >/dev/null
cmake --build build --target vantrel
exec build/vantrel "$@"
