#!/usr/bin/env bash
# Key to host latency of the real main window (offscreen) on a socat pty
# pair: median, 99th percentile and maximum per key, in microseconds.
#   bash bench/keys/run.sh [ROUNDS]      (default 1000 rounds of four keys)
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-1000}
cmake -S bench/keys -B build-key-latency -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-key-latency -j 4 --target vantrel-key-latency >/dev/null
dir=$(mktemp -d)
socat=
trap '[ -n "$socat" ] && kill $socat 2>/dev/null; rm -rf "$dir"' EXIT
socat pty,raw,echo=0,link="$dir/tty" pty,raw,echo=0,link="$dir/far" 2>/dev/null &
socat=$!
for _ in $(seq 100); do [[ -e $dir/tty && -e $dir/far ]] && break; sleep 0.05; done
# Settings of its own: the bench never touches the user's.
XDG_CONFIG_HOME="$dir/config" QT_QPA_PLATFORM=offscreen \
  build-key-latency/vantrel-key-latency "$dir/tty" "$dir/far" "$rounds"
