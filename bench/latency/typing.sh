#!/usr/bin/env bash
# Host byte to pixel for what a board echoes while someone types, from
# outside, each shape on its own: one character at the cursor, a character
# after a cursor move (ESC[6;10H#), CR then the move then the character, the
# echo of a backspace (BS space BS) and, for comparison, the move and the
# character followed by CR. Pauses of 15..300 ms before each round. Vantrel
# over loopback TCP and over a pseudo-terminal the probe makes, xterm, urxvt
# and st over TCP (socat inside) and a FIFO (cat inside), all in one run
# under a private Xvfb. Then the terminal's CPU time per echo (every thread,
# the scheduler's account) over a stream of single echoes after a cursor
# move, with pauses of 15..30 ms, less the terminal's idle rate (the echoes
# go in ten blocks, each between two idle spans of 0.6 s whose rate is
# taken), and without that subtraction (raw).
#   bash bench/latency/typing.sh [ROUNDS] [ECHOES]    (default 100 rounds a shape, 1000 echoes; 0: no CPU run)
# VANTREL=path measures another build; VANTREL_BEFORE=path a second one
# beside it; BUILD_DIR=an existing build with VANTREL_BENCH; TERMINALS="xterm
# urxvt st" (the default); SHAPES="char move crmove bs movecr" (the default).
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-100}
echoes=${2:-1000}
source bench/lib.sh
bench_build vantrel vantrel-pixel-probe
probe=$build/bench/vantrel-pixel-probe
bench_start_x

# measure NAME RECT LINK-OPTIONS KIND -- TERMINAL COMMAND... (bench/lib.sh's
# run_vantrel and run_others call it), with $shape and $count of the loop.
measure() {
  local name=$1 rect=$2 link=$3
  shift 4
  probe_round "$rect --typing $shape $gap --rounds $count $pidopt $link" "$@"
  stop_term
  # shellcheck disable=SC2001
  printf '%-8s %-22s %s\n' "$shape" "$name" "$(sed 's/^rounds [0-9]*  //' <<<"$probe_result")"
}

echo "typing-like echoes, host byte to pixel, $rounds rounds a shape, pauses 15..300 ms ($(date -u +%H:%M) UTC)"
gap="--gap 15,300"
count=$rounds
pidopt=
for shape in ${SHAPES:-char move crmove bs movecr}; do
  [ -n "${VANTREL_BEFORE:-}" ] && run_vantrel "vantrel (before)" "$VANTREL_BEFORE"
  run_vantrel vantrel "$vantrel"
  run_others "xterm urxvt st"
done
[ "$echoes" -gt 0 ] || exit 0
echo "CPU per echo: $echoes echoes of ESC[6;10H and one character, pauses 15..30 ms"
gap="--gap 15,30"
count=$echoes
pidopt="--pid @$work/pid"
shape=move
[ -n "${VANTREL_BEFORE:-}" ] && run_vantrel "vantrel (before)" "$VANTREL_BEFORE"
run_vantrel vantrel "$vantrel"
run_others "xterm urxvt st"
