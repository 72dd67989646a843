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
# The host works in a folder that lasts, so a program SAVEd there is there
# next time: $XDG_DATA_HOME/Osmwick/Vantrel/demo (~/.local/share/...), given
# copies of the programs of examples/ that it lacks (RUN "shapes.bas"; one
# you changed is never overwritten). The host's own messages (socat's, such
# as "Broken pipe" when a connection ends) go to demo-host.log beside that
# folder (the last run's) instead of this terminal. A fresh host answers every new
# connection, so DISCONNECT and CONNECT (Alt+Space) start over. Ctrl+C
# breaks a program.
#
# VANTREL_BIN runs that program instead of building build/vantrel;
# VANTREL_CALLER_DIR is the folder it starts in (default: where this was run).
set -euo pipefail
caller=${VANTREL_CALLER_DIR:-$PWD}
cd "$(dirname "$0")/.."
root=$PWD

mode=${1:-network}
case "$mode" in
  network | serial | offline) ;;
  *)
    echo "usage: scripts/demo.sh [network|serial|offline [ARG...]]" >&2
    exit 2
    ;;
esac

program=${VANTREL_BIN:-}
if [ -z "$program" ]; then
  bash scripts/deps.sh run
  cmake -S . -B build -G Ninja -DVANTREL_TESTS=OFF >/dev/null
  cmake --build build --target vantrel
  program=$root/build/vantrel
fi
# The program starts where the user is, so its file dialogs do too.
start() { (cd "$caller" && exec "$program" "$@"); }

if [ "$mode" = offline ]; then
  shift
  cd "$caller"
  exec "$program" "$@"
fi

data=${XDG_DATA_HOME:-$HOME/.local/share}/Osmwick/Vantrel
demo=$data/demo
hostlog=$data/demo-host.log
mkdir -p "$demo"
: >"$hostlog"
# An example the user has not changed since an earlier copy is brought up
# to date (examples/superseded.sha256 lists the earlier copies).
for f in examples/*.bas; do
  name=$(basename "$f")
  if [ -e "$demo/$name" ]; then
    sum=$(sha256sum "$demo/$name" | cut -d' ' -f1)
    grep -qx "$sum  $name" examples/superseded.sha256 || continue
  fi
  cp "$f" "$demo"/
done
echo "demo: the host's folder is $demo (its messages: $hostlog)"

# Only the serial device lives here.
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
  (cd "$demo" && exec socat "TCP-LISTEN:$port,bind=127.0.0.1,range=127.0.0.1/32,reuseaddr,nodelay,fork,max-children=1" "$basic" 2>>"$hostlog") &
  host=$!
  sleep 0.3
  if ! kill -0 "$host" 2>/dev/null; then
    echo "demo: the BASIC host could not listen on 127.0.0.1:$port" >&2
    exit 1
  fi
  echo "demo: bwBASIC on 127.0.0.1:$port"
  start /N "127.0.0.1:$port"
else
  device="$work/ttyBASIC"
  # socat ends when Vantrel closes the port; the loop makes a new device at
  # the same path for the next CONNECT.
  (
    cd "$demo"
    while :; do
      socat "PTY,link=$device,raw,echo=0,wait-slave" "$basic" 2>>"$hostlog" || true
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
  start /S "$device:115200"
fi
