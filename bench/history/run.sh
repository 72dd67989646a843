#!/usr/bin/env bash
# What the history costs, measured from outside the program, side by side
# in one run. Two inputs of the same bytes: LINES numbered lines on the
# full screen (every line but the last 23 goes to the history, which keeps
# the newest 10 000) and the same lines inside a region of rows 1..23 (no
# row is kept). The real window (Xvfb, a pty pair) is fed each input, ROUNDS
# times in turn; its resident size (VmRSS) once the input is drawn, and
# while select and copy shows the history, and after it closed. (The render tool's peak size
# shows no difference: its peak comes at start-up, before the history.)
#   bash bench/history/run.sh [LINES] [ROUNDS] [VANTREL_BUILD_DIR]
# Without the build folder the programs are built in build-bench-history.
set -euo pipefail
cd "$(dirname "$0")/../.."
lines=${1:-20000}
rounds=${2:-3}
build=${3:-}
if [ -z "$build" ]; then
  cmake -S . -B build-bench-history -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_TESTS=OFF >/dev/null
  cmake --build build-bench-history -j 4 --target vantrel >/dev/null
  build=build-bench-history
fi
build=$(realpath "$build")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The bytes of both inputs differ only in the region's set-up (7 bytes).
awk -v n="$lines" 'BEGIN { printf "\033[r\033[24H"; for (i = 1; i <= n; i++) printf "history line %d of the bench\r\n", i }' >"$out/full.bin"
awk -v n="$lines" 'BEGIN { printf "\033[1;23r\033[23H"; for (i = 1; i <= n; i++) printf "history line %d of the bench\r\n", i }' >"$out/region.bin"

# The window: resident KB after the input, and with the view open.
E2E_SOURCE=$PWD
E2E_APP=$build/vantrel
source tests/e2e/lib.sh
e2e_start_x
rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
printf '%-8s %-8s %10s %10s %10s\n' round input "after KB" "view KB" "closed KB"
for round in $(seq 1 "$rounds"); do
  for input in full region; do
    e2e_start_pty_pair "$E2E_WORK/ttyV-$input-$round" "$E2E_WORK/far-$input-$round"
    e2e_start_vantrel /S "$E2E_WORK/ttyV-$input-$round:115200"
    e2e_wait 20 sh -c "xdotool getwindowname $E2E_WINDOW | grep -q ttyV-$input-$round" || e2e_fail "not connected"
    xdotool windowfocus --sync "$E2E_WINDOW"
    cat "$out/$input.bin" >"$E2E_FAR"
    e2e_host_says ''  # its answer comes once everything before it is drawn
    sleep 1
    after=$(rss "$E2E_VANTREL")
    xdotool keydown ctrl keydown shift key c keyup shift keyup ctrl
    sleep 2
    view=$(rss "$E2E_VANTREL")
    xdotool key Escape
    sleep 1
    closed=$(rss "$E2E_VANTREL")
    printf '%-8s %-8s %10d %10d %10d\n' "$round" "$input" "$after" "$view" "$closed"
    kill "$E2E_VANTREL"
    wait "$E2E_VANTREL" 2>/dev/null || true
  done
done
