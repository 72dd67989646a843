# shellcheck shell=bash disable=SC2034
# Shared start-up of the window benchmarks (flood, idle, latency): the
# build to take the programs from, a work folder and a private Xvfb that the
# EXIT trap stops, free loopback ports, and the probe's round of one
# terminal. A script sources this from the top of the tree, then calls
# bench_build with its targets and bench_start_x.
set -euo pipefail

# BUILD_DIR: an existing build with VANTREL_BENCH to take the programs from;
# else build-bench/ is configured and the targets given are built (JOBS, 4).
# The build folder in $build, the program in $vantrel (VANTREL: another build).
bench_build() {
  bash scripts/deps.sh bench
  build=${BUILD_DIR:-build-bench}
  if [ -z "${BUILD_DIR:-}" ]; then
    cmake -S . -B build-bench -G Ninja -DVANTREL_BENCH=ON -DVANTREL_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build-bench -j "${JOBS:-4}" --target "$@" >/dev/null
  fi
  vantrel=${VANTREL:-$build/vantrel}
}

# The work folder $work, and $pids: what is in it is stopped on exit.
work=$(mktemp -d)
pids=()
bench_cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap bench_cleanup EXIT

# A display of our own; Xvfb picks a free number and tells it.
bench_start_x() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n 1 "$work/display")"
}

free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 20000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}

# The first visible window of process $1, waited for up to 10 s; empty if
# none showed.
window_of() {
  local w=""
  for _ in $(seq 200); do
    w=$(xdotool search --onlyvisible --pid "$1" --name '.' 2>/dev/null | head -n 1 || true)
    [ -n "$w" ] && break
    sleep 0.05
  done
  echo "$w"
}

# probe_round PROBE-ARGUMENTS -- TERMINAL COMMAND...: vantrel-pixel-probe
# ($probe) is the host; once it listens the terminal starts with settings of
# its own, its window id goes to the probe, and the probe runs to its end.
# The terminal is left running: its pid in $term (and in $work/pid, for the
# probe's --pid @FILE), its window in $window and the probe's result in
# $probe_result.
probe_round() {
  local args=$1; shift 2
  rm -f "$work/window" "$work/out"
  # shellcheck disable=SC2086
  "$probe" --window "@$work/window" $args >"$work/out" 2>&1 &
  local probe_pid=$!
  for _ in $(seq 100); do grep -q listening "$work/out" 2>/dev/null && break; sleep 0.05; done
  XDG_CONFIG_HOME="$work/config" "$@" >/dev/null 2>&1 &
  term=$!
  pids+=("$term")
  echo "$term" >"$work/pid"
  window=$(window_of "$term")
  echo "$window" >"$work/window"
  wait "$probe_pid" || true
  probe_result=$(grep -v listening "$work/out" || true)
}

# Stops the terminal of the last probe_round.
stop_term() {
  kill "$term" 2>/dev/null || true
  wait "$term" 2>/dev/null || true
}

# The probe's rounds for Vantrel ($2, labelled $1) over loopback TCP and
# over a pseudo-terminal the probe makes, and for the other terminals named
# in $TERMINALS (default $1) over TCP (socat inside) and a FIFO (cat
# inside). Each round is the script's measure NAME RECT LINK-OPTIONS KIND --
# TERMINAL COMMAND..., KIND vantrel or other.
run_vantrel() {
  local label=$1 bin=$2 port
  port=$(free_port)
  measure "$label TCP" "--grid 2,18,4,20" "--tcp $port" vantrel -- "$bin" /N "127.0.0.1:$port"
  measure "$label pty" "--grid 2,18,4,20" "--pty $work/tty" vantrel -- "$bin" /S "$work/tty:115200"
}
run_other() {
  local label=$1 rect=$2 port
  shift 2
  port=$(free_port)
  measure "$label TCP" "$rect" "--tcp $port" other -- "$@" -e sh -c "stty raw -echo; exec socat - TCP:127.0.0.1:$port"
  measure "$label pty" "$rect" "--fifo $work/fifo" other -- "$@" -e sh -c "stty raw -echo; exec cat $work/fifo"
}
run_others() {
  local t
  for t in ${TERMINALS-$1}; do
    case $t in
      xterm) run_other xterm "--rect 2,2,6,13" xterm -geometry 80x24+0+0 -fn fixed ;;
      urxvt) run_other urxvt "--rect 2,2,6,13" urxvt +sb -geometry 80x24+0+0 -fn fixed ;;
      st) run_other st "--grid 2,2,4,4" stterm -g 80x24+0+0 -f fixed ;;  # its cell from the window
    esac
  done
}
