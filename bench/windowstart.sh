#!/usr/bin/env bash
# The window's start, from outside: from starting the program (offline, no
# stored settings) until xdotool sees its main window mapped and visible,
# under a private Xvfb, and the resident size half a second later. Paired
# rounds: VANTREL_BEFORE=path (another build) and this build back to back in
# each round; medians.
#   bash bench/windowstart.sh [ROUNDS]     (default 11)
cd "$(dirname "$0")/.."
source bench/lib.sh
rounds=${1:-11}
bench_build vantrel
bench_start_x
programs=()
[ -n "${VANTREL_BEFORE:-}" ] && programs+=("$VANTREL_BEFORE")
programs+=("$vantrel")

declare -A times rss
for _ in $(seq "$rounds"); do
  for p in "${programs[@]}"; do
    rm -rf "$work/config"
    mkdir -p "$work/config"
    t0=$EPOCHREALTIME
    XDG_CONFIG_HOME="$work/config" "$p" >/dev/null 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --pid "$pid" --name 'Vantrel' >/dev/null 2>&1; do sleep 0.002; done
    t1=$EPOCHREALTIME
    sleep 0.5
    rss[$p]+="$(awk '/^VmRSS/ { print $2 / 1024 }' "/proc/$pid/status") "
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    times[$p]+="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) * 1000 }') "
  done
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR] = $1} END {printf "%.1f", a[int((NR + 1) / 2)]}'; }
echo "start to a visible window and resident size 0.5 s later, medians of $rounds paired rounds; load $(cut -d' ' -f1-3 /proc/loadavg)"
for p in "${programs[@]}"; do
  printf '%8s ms  %6s MB  %s\n' "$(echo "${times[$p]}" | median)" "$(echo "${rss[$p]}" | median)" "$p"
done
