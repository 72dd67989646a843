#!/usr/bin/env bash
# CPU of the real window, from outside: user plus system time of the process
# over SECONDS (default 60), offline and online with nothing arriving (a
# loopback TCP host that sends nothing), then while a pty brings 921600 baud
# worth of text (92 KB/s, paced by the host); beside it in the same run a
# Qt window running only two empty timers of 15 and 45 ms (the floor of
# keeping the ticks' intervals) and xterm idle.
#   bash bench/idle/run.sh [SECONDS]
# VANTREL=path measures another build; VANTREL_BEFORE=path a second one
# beside it; BUILD_DIR=an existing build to take the program from.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
source bench/lib.sh
bench_build vantrel vantrel-timer-floor
bench_start_x
hz=$(getconf CLK_TCK)

# CPU ticks (user + system) of a process so far.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# cpu NAME PID: per cent of one core over $seconds.
cpu() {
  local a b
  a=$(cpu_ticks "$2")
  sleep "$seconds"
  b=$(cpu_ticks "$2")
  awk -v n="$1" -v t=$((b - a)) -v hz="$hz" -v s="$seconds" \
    'BEGIN {printf "%-36s %6.2f %% of a core over %d s\n", n, 100 * t / hz / s, s}'
}
# Starts a program with settings of its own, waits for its window and for
# the start-up (and connection) to settle; its pid in $started.
start() {
  XDG_CONFIG_HOME="$work/config" "$@" >/dev/null 2>&1 &
  started=$!
  pids+=($started)
  window_of "$started" >/dev/null
  sleep 3
}

measure_vantrel() {
  local label=$1 bin=$2 port host
  start "$bin"
  cpu "$label offline" "$started"
  kill "$started"
  port=$(free_port)
  socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr" "EXEC:sleep 100000" &
  host=$!
  pids+=($host)
  sleep 0.3
  start "$bin" /N "127.0.0.1:$port"
  cpu "$label online, nothing arriving" "$started"
  kill "$started" "$host" 2>/dev/null || true
  # 921600 baud: 92160 bytes a second, 4096 bytes every 44.4 ms.
  rm -f "$work/tty"
  printf 'while :; do cat %s; sleep 0.0444; done\n' "$work/text" >"$work/pace.sh"
  socat "PTY,link=$work/tty,raw,echo=0" "EXEC:sh $work/pace.sh" &
  host=$!
  pids+=($host)
  for _ in $(seq 50); do [ -e "$work/tty" ] && break; sleep 0.1; done
  start "$bin" /S "$work/tty:921600"
  cpu "$label at 921600 baud (pty)" "$started"
  kill "$started" "$host" 2>/dev/null || true
  sleep 0.5
}

# 4096 bytes of text lines.
awk 'BEGIN {for (i = 0; i < 68; i++) printf "OUTPUT LINE NUMBER %04d OF A STEADY STREAM AT 921600 BAUD\r\n", i}' |
  head -c 4096 >"$work/text"
echo "CPU of the window, $(nproc) cores, $(date -u +%H:%M) UTC"
if [ -n "${VANTREL_BEFORE:-}" ]; then measure_vantrel "vantrel (before)" "$VANTREL_BEFORE"; fi
measure_vantrel vantrel "$vantrel"
start "$build/bench/vantrel-timer-floor"
cpu "Qt window, 15 + 45 ms timers only" "$started"
kill "$started"
start xterm -geometry 80x24+0+0 -e sh -c 'sleep 100000'
cpu "xterm idle" "$started"
kill "$started"
