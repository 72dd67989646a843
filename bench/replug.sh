#!/usr/bin/env bash
# Reconnection after re-plugging, measured from outside the real program:
#   bash bench/replug.sh [CYCLES] [VANTREL]
# The program (offscreen, "reconnect automatically" stored on) is started
# with /S on a socat pseudo-terminal pair's link path; each cycle stops socat
# (the link goes) and starts a new one on the same path. Per cycle:
#   open ms   from the new link's appearance to the program holding the new
#             pty open (its /proc fd table, polled about every 2 ms)
#   reply ms  from the appearance to the program's answer to a cursor
#             position request written at once (the host's view: open, the
#             15 ms poll and the 45 ms drain)
#   fds, RSS  the program's open descriptors and VmRSS once it answered
# CYCLES defaults to 20; VANTREL to build/vantrel (built when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
cycles=${1:-20}
app=${2:-build/vantrel}
if [ ! -x "$app" ]; then
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build -j "${JOBS:-4}" --target vantrel >/dev/null
fi
dir=$(mktemp -d)
socat_pid=
app_pid=
cleanup() {
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null || true
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
mkdir -p "$dir/config/Osmwick"
printf 'AutoReconnect=i:1\n' >"$dir/config/Osmwick/Vantrel.settings"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
plug() {
  socat pty,raw,echo=0,link="$dir/ttyBoard" pty,raw,echo=0,link="$dir/far" 2>/dev/null &
  socat_pid=$!
  until [ -e "$dir/ttyBoard" ] && [ -e "$dir/far" ]; do :; done
  plugged=$(now_ms)
}
unplug() {
  kill "$socat_pid"
  wait "$socat_pid" 2>/dev/null || true
  socat_pid=
  while [ -e "$dir/ttyBoard" ]; do sleep 0.01; done
}
# Waits for the program to hold the pty the link names open.
wait_open() {
  local pts
  pts=$(readlink -f "$dir/ttyBoard")
  until ls -l "/proc/$app_pid/fd" 2>/dev/null | grep -q " $pts\$"; do :; done
  opened=$(now_ms)
}
# Asks for the cursor position and waits for the answer (ESC [ row ; col R).
wait_reply() {
  : >"$dir/reply.bin"
  cat "$dir/far" >"$dir/reply.bin" &
  local reader=$!
  printf '\033[6n' >"$dir/far"
  until grep -q R "$dir/reply.bin" 2>/dev/null; do sleep 0.002; done
  replied=$(now_ms)
  kill "$reader" 2>/dev/null || true
  wait "$reader" 2>/dev/null || true
}

plug
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$dir/config" "$app" /S "$dir/ttyBoard:115200" >"$dir/app.log" 2>&1 &
app_pid=$!
wait_open
wait_reply
printf '%5s %8s %9s %5s %9s\n' cycle "open ms" "reply ms" fds "RSS kB"
for cycle in $(seq 1 "$cycles"); do
  unplug
  sleep 0.3
  plug
  wait_open
  wait_reply
  fds=$(ls "/proc/$app_pid/fd" | wc -l)
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$app_pid/status")
  printf '%5d %8d %9d %5d %9d\n' "$cycle" $((opened - plugged)) $((replied - plugged)) "$fds" "$rss"
done
