#!/usr/bin/env bash
# Host byte to pixel on the real window, from outside: vantrel-pixel-probe is
# the host and polls the first screen cell's pixels under a private Xvfb.
# Vantrel over loopback TCP and over a pseudo-terminal the probe makes,
# then xterm (and urxvt) over TCP (socat inside) and a FIFO (cat inside), all
# in one run.
#   bash bench/latency/run.sh [ROUNDS]     (default 300 rounds each)
# VANTREL=path/to/vantrel measures another build of the program (before and
# after a change, in the same run of this script: VANTREL_BEFORE=path).
# Other terminals: TERMINALS="xterm urxvt" (the default).
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-300}
bash scripts/deps.sh bench
# BUILD_DIR: an existing build with VANTREL_BENCH to take the programs from.
build=${BUILD_DIR:-build-bench}
if [ -z "${BUILD_DIR:-}" ]; then
  cmake -S . -B build-bench -G Ninja -DVANTREL_BENCH=ON -DVANTREL_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-bench -j "${JOBS:-4}" --target vantrel vantrel-pixel-probe >/dev/null
fi
probe=$build/bench/vantrel-pixel-probe
vantrel=${VANTREL:-$build/vantrel}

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

free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 20000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}

# measure NAME RECT LINK-OPTIONS -- TERMINAL COMMAND...: the probe waits for
# the link, the terminal starts, its window id goes to the probe.
measure() {
  local name=$1 rect=$2 link=$3; shift 4
  rm -f "$work/window" "$work/out"
  # shellcheck disable=SC2086
  "$probe" --window "@$work/window" $rect --rounds "$rounds" $link >"$work/out" 2>&1 &
  local probe_pid=$!
  for _ in $(seq 100); do grep -q listening "$work/out" 2>/dev/null && break; sleep 0.05; done
  XDG_CONFIG_HOME="$work/config" "$@" >/dev/null 2>&1 &
  local term=$!
  local w=""
  for _ in $(seq 200); do
    w=$(xdotool search --onlyvisible --pid "$term" --name '.' 2>/dev/null | head -n 1 || true)
    [ -n "$w" ] && break
    sleep 0.05
  done
  echo "$w" >"$work/window"
  wait "$probe_pid" || true
  kill "$term" 2>/dev/null || true
  wait "$term" 2>/dev/null || true
  printf '%-24s %s\n' "$name" "$(grep -v listening "$work/out")"
}

run_vantrel() {
  local label=$1 bin=$2 port
  port=$(free_port)
  measure "$label TCP" "--grid 2,18,4,20" "--tcp $port" -- "$bin" /N "127.0.0.1:$port"
  measure "$label pty" "--grid 2,18,4,20" "--pty $work/tty" -- "$bin" /S "$work/tty:115200"
}
run_other() {
  local label=$1 rect=$2; shift 2
  local port
  port=$(free_port)
  measure "$label TCP" "$rect" "--tcp $port" -- "$@" -e sh -c "stty raw -echo; exec socat - TCP:127.0.0.1:$port"
  measure "$label pty" "$rect" "--fifo $work/fifo" -- "$@" -e sh -c "stty raw -echo; exec cat $work/fifo"
}

echo "host byte to pixel, $rounds rounds each, gaps of 15..60 ms ($(date -u +%H:%M) UTC)"
[ -n "${VANTREL_BEFORE:-}" ] && run_vantrel "vantrel (before)" "$VANTREL_BEFORE"
run_vantrel vantrel "$vantrel"
for t in ${TERMINALS-xterm urxvt}; do
  case $t in
    xterm) run_other xterm "--rect 2,2,6,13" xterm -geometry 80x24+0+0 -fn fixed ;;
    urxvt) run_other urxvt "--rect 2,2,6,13" urxvt +sb -geometry 80x24+0+0 -fn fixed ;;
  esac
done
