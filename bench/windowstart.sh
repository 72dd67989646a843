#!/usr/bin/env bash
# The window's start, from outside: from starting the program (offline, no
# stored settings) until xdotool sees its main window mapped and visible,
# under a private Xvfb. Paired rounds: VANTREL_BEFORE=path (another build)
# and this build back to back in each round; medians.
#   bash bench/windowstart.sh [ROUNDS]     (default 11)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-11}
bash scripts/deps.sh bench
build=${BUILD_DIR:-build-bench}
if [ -z "${BUILD_DIR:-}" ]; then
  cmake -S . -B build-bench -G Ninja -DVANTREL_BENCH=ON -DVANTREL_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-bench -j "${JOBS:-4}" --target vantrel >/dev/null
fi
programs=()
[ -n "${VANTREL_BEFORE:-}" ] && programs+=("$VANTREL_BEFORE")
programs+=("${VANTREL:-$build/vantrel}")

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"

declare -A times
for _ in $(seq "$rounds"); do
  for p in "${programs[@]}"; do
    rm -rf "$work/config"
    mkdir -p "$work/config"
    t0=$EPOCHREALTIME
    XDG_CONFIG_HOME="$work/config" "$p" >/dev/null 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --pid "$pid" --name 'Vantrel' >/dev/null 2>&1; do sleep 0.002; done
    t1=$EPOCHREALTIME
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    times[$p]+="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) * 1000 }') "
  done
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR] = $1} END {printf "%.1f", a[int((NR + 1) / 2)]}'; }
echo "start to a visible window, medians of $rounds paired rounds (ms); load $(cut -d' ' -f1-3 /proc/loadavg)"
for p in "${programs[@]}"; do printf '%8s ms  %s\n' "$(echo "${times[$p]}" | median)" "$p"; done
