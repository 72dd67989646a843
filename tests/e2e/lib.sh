# Shared steps of the end-to-end tests: a private X server, a real BASIC
# host behind socat (over loopback TCP or a pty pair), the real window, and
# xdotool. Every test sources this, calls e2e_start and leaves through the
# EXIT trap, which stops everything it started.
set -euo pipefail

E2E_WORK=$(mktemp -d)
E2E_PIDS=()

e2e_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleep 0.2
  for pid in "${E2E_PIDS[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  if [ "${E2E_KEEP:-}" = 1 ]; then echo "kept: $E2E_WORK" >&2; else rm -rf "$E2E_WORK"; fi
}
trap e2e_cleanup EXIT

e2e_fail() {
  echo "FAIL: $*" >&2
  [ -f "$E2E_WORK/vantrel.log" ] && sed 's/^/  vantrel: /' "$E2E_WORK/vantrel.log" | tail -20 >&2
  exit 1
}

# Waits up to $1 seconds for the command in the other arguments to succeed.
e2e_wait() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.1
  done
}

# A display of our own: the first free number from 90 on.
e2e_start_x() {
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$E2E_WORK/xvfb.log" 2>&1 &
  E2E_PIDS+=($!)
  export DISPLAY=":$n"
  e2e_wait 20 xdpyinfo || e2e_fail "Xvfb did not start"
}

e2e_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
