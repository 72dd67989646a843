#!/usr/bin/env bash
# A host that asks for the cursor position (ESC[6n) without end and never
# reads the answers, against the real program (offscreen, no display):
#   bash bench/links/never-reads.sh VANTREL [SECONDS]
# Prints the program's VmRSS and its write system calls (syscw of
# /proc/PID/io) once a second, and its CPU use over the run.
set -euo pipefail
app=$1
seconds=${2:-20}
dir=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$dir"' EXIT
port=$((20000 + RANDOM % 20000))
# The host never reads its input: socat stops reading the socket once that pipe is full.
printf '%s\n' 'q=$(printf "\033[6n%.0s" $(seq 1000)); while :; do printf "%s" "$q"; done' >"$dir/host.sh"
socat -lf "$dir/socat.log" -d -d "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr" "EXEC:bash $dir/host.sh" &
pids+=($!)
for _ in $(seq 100); do grep -q "listening on" "$dir/socat.log" 2>/dev/null && break; sleep 0.05; done
XDG_CONFIG_HOME=$dir QT_QPA_PLATFORM=offscreen "$app" /N "127.0.0.1:$port" >"$dir/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
ticks=$(getconf CLK_TCK)
for s in $(seq 1 "$seconds"); do
  sleep 1
  kill -0 "$app_pid" 2>/dev/null || { echo "program ended"; break; }
  echo "$s s: $(awk '/VmRSS/ {print $2, $3}' "/proc/$app_pid/status"), $(awk '/syscw/ {print $2}' "/proc/$app_pid/io") writes"
done
cpu=$(awk '{print $14 + $15}' "/proc/$app_pid/stat")
echo "cpu $(awk -v c="$cpu" -v t="$ticks" -v s="$seconds" 'BEGIN {printf "%.1f", 100 * c / t / s}') % of one core over ${seconds} s"
