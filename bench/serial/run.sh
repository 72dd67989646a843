#!/usr/bin/env bash
# Serial link figures on a socat pseudo-terminal pair, no window:
#   bash bench/serial/run.sh [SECONDS] [CYCLES] [FAST_SECONDS]
# 1. SECONDS (default 30) at 921600 baud: a writer sends program text at the
#    line's pace (92160 bytes/s, 10 bits a byte) while the terminal polls
#    every 15 ms and drains every 45 ms; bytes/s taken, the terminal's CPU
#    use and the bytes dropped.
# 2. FAST_SECONDS (default 10): a writer as fast as the pseudo-terminal takes
#    bytes; the rate it got and what the terminal lost (must be 0).
# 3. CYCLES (default 20) unplug and re-plug cycles: one message each, open
#    descriptors and VmRSS after each.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-30}
cycles=${2:-20}
fast=${3:-10}
cmake -S bench/serial -B build-serial-soak -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-serial-soak -j 4 --target vantrel-serial-soak >/dev/null
soak=build-serial-soak/vantrel-serial-soak
dir=$(mktemp -d)
trap 'kill $socat 2>/dev/null || true; rm -rf "$dir"' EXIT
socat pty,raw,echo=0,link="$dir/a" pty,raw,echo=0,link="$dir/b" 2>/dev/null &
socat=$!
for _ in $(seq 100); do [[ -e $dir/a && -e $dir/b ]] && break; sleep 0.05; done
echo "== ${seconds} s at 921600 baud"
"$soak" receive "$dir/a" 921600 $((seconds + 2)) &
receiver=$!
sleep 0.5
"$soak" write "$dir/b" 92160 "$seconds"
wait $receiver
echo "== ${fast} s as fast as the pseudo-terminal goes"
"$soak" receive "$dir/a" 921600 $((fast + 2)) &
receiver=$!
sleep 0.5
"$soak" write "$dir/b" 0 "$fast"
wait $receiver
kill $socat 2>/dev/null || true
wait $socat 2>/dev/null || true
echo "== ${cycles} unplug and re-plug cycles"
"$soak" replug "$cycles" "$dir"
