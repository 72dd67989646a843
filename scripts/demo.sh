#!/usr/bin/env bash
# Builds Vantrel and starts it connected to a BASIC host on this machine:
# bwBASIC behind socat, on a pseudo terminal, so its echo, line editing and
# CR LF line ends are those of a board. The host stops when Vantrel closes.
#
#   scripts/demo.sh [network]      TCP on 127.0.0.1 (port 2323 or the next free
#                                  one; VANTREL_DEMO_PORT to choose), /N host:port
#   scripts/demo.sh serial         a pseudo-terminal pair standing in for a
#                                  USB serial bridge, /S <path>:115200
#   scripts/demo.sh offline [ARG]  Vantrel alone; ARG goes to it (/E, /S ..., /N ...)
#
# bwBASIC hands a line it does not know to the shell, so the host is a shell
# for whoever reaches it: the network host listens on 127.0.0.1 only and
# serves one connection at a time; on a machine shared with other users,
# prefer the serial variant, whose device only you can open.
#
# The host starts in a scratch folder holding the programs of examples/
# (RUN "shapes.bas"); a fresh host answers every new connection, so
# DISCONNECT and CONNECT (Alt+Space) start over. Ctrl+C breaks a program.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-network}
case "$mode" in
  network | serial | offline) ;;
  *)
    echo "usage: scripts/demo.sh [network|serial|offline [ARG...]]" >&2
    exit 2
    ;;
esac

bash scripts/deps.sh run
cmake -S . -B build -G Ninja -DVANTREL_TESTS=OFF >/dev/null
cmake --build build --target vantrel

if [ "$mode" = offline ]; then
  shift
  exec build/vantrel "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-demo.XXXXXX")
host=""
cleanup() {
  if [ -n "$host" ]; then
    # The host loop and the socat it is running (children first: once the
    # loop is gone they are no longer ours to find).
    local children
    children=$(pgrep -P "$host" || true)
    kill "$host" 2>/dev/null || true
    [ -n "$children" ] && kill $children 2>/dev/null || true
    wait "$host" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

cp examples/*.bas "$work"/
# Board-like line discipline: echo, line editing with Backspace (BS, as
# Vantrel sends it), CR in -> LF for BASIC, LF out -> CR LF; Ctrl+C breaks.
basic="EXEC:bwbasic,pty,stderr,setsid,ctty,erase=8"

if [ "$mode" = network ]; then
  port=${VANTREL_DEMO_PORT:-2323}
  for _ in $(seq 1 20); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
    port=$((port + 1))
  done
  # nodelay: the host's echo of a pasted line leaves at once, as a board's
  # would, instead of waiting for the terminal's ACK.
  (cd "$work" && exec socat "TCP-LISTEN:$port,bind=127.0.0.1,range=127.0.0.1/32,reuseaddr,nodelay,fork,max-children=1" "$basic") &
  host=$!
  sleep 0.3
  if ! kill -0 "$host" 2>/dev/null; then
    echo "demo: the BASIC host could not listen on 127.0.0.1:$port" >&2
    exit 1
  fi
  echo "demo: bwBASIC on 127.0.0.1:$port"
  build/vantrel /N "127.0.0.1:$port"
else
  device="$work/ttyBASIC"
  # socat ends when Vantrel closes the port; the loop makes a new device at
  # the same path for the next CONNECT.
  (
    cd "$work"
    while :; do
      socat "PTY,link=$device,raw,echo=0,wait-slave" "$basic" || true
      sleep 0.2
    done
  ) &
  host=$!
  for _ in $(seq 1 50); do
    [ -e "$device" ] && break
    sleep 0.1
  done
  if [ ! -e "$device" ]; then
    echo "demo: the BASIC host's serial device did not appear" >&2
    exit 1
  fi
  echo "demo: bwBASIC on $device"
  build/vantrel /S "$device:115200"
fi
