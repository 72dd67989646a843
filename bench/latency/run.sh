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
source bench/lib.sh
bench_build vantrel vantrel-pixel-probe
probe=$build/bench/vantrel-pixel-probe
bench_start_x

# measure NAME RECT LINK-OPTIONS KIND -- TERMINAL COMMAND... (bench/lib.sh's
# run_vantrel and run_others call it).
measure() {
  local name=$1 rect=$2 link=$3
  shift 4
  probe_round "$rect --rounds $rounds $link" "$@"
  stop_term
  printf '%-24s %s\n' "$name" "$probe_result"
}

echo "host byte to pixel, $rounds rounds each, gaps of 15..60 ms ($(date -u +%H:%M) UTC)"
[ -n "${VANTREL_BEFORE:-}" ] && run_vantrel "vantrel (before)" "$VANTREL_BEFORE"
run_vantrel vantrel "$vantrel"
run_others "xterm urxvt"
