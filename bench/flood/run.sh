#!/usr/bin/env bash
# 50 MB into the real window, from outside: vantrel-pixel-probe is the host,
# sends the flood as fast as the link takes it, then one character in the
# first cell, and times how long until that last screen shows. Vantrel over
# loopback TCP and over a pseudo-terminal the probe makes; xterm, urxvt and
# st over TCP (socat inside) and a FIFO (cat inside), in one run under a
# private Xvfb. For Vantrel the last screen is then compared with
# vantrel-render's picture of the same bytes, and the status row is looked
# at for the loss colour: a lost byte would show in either.
#   bash bench/flood/run.sh [MB]          (default 50)
# VANTREL=path measures another build; VANTREL_BEFORE=path a second one
# beside it; BUILD_DIR=an existing build with VANTREL_BENCH to take the
# programs from; TERMINALS="xterm urxvt st" the others (the default);
# LIMIT=seconds the last screen is waited for (default 300).
set -euo pipefail
cd "$(dirname "$0")/../.."
mb=${1:-50}
source bench/lib.sh
bench_build vantrel vantrel-render vantrel-pixel-probe
probe=$build/bench/vantrel-pixel-probe
render=$build/tools/render/vantrel-render
bench_start_x

# Lines of words in changing colours, now and then a cursor jump, an erase
# and a cleared screen.
flood=$work/flood.bin
awk -v total="$mb" 'BEGIN {
  words = "alpha BETA gamma 42 delta epsilon zeta eta theta iota kappa LAMBDA mu nu xi omicron pi rho"
  n = split(words, w, " ")
  bytes = 0
  for (i = 1; bytes < total * 1000 * 1000; i++) {
    line = sprintf("\033[3%d;4%dm%06d", i % 8, (i / 8) % 8, i)
    for (k = 0; k < 6; k++) line = line " " w[1 + (i * 7 + k * 3) % n]
    line = line "\033[0m\r\n"
    if (i % 97 == 0) line = line sprintf("\033[%d;%dH\033[K", 1 + i % 24, 1 + i % 70)
    if (i % 1013 == 0) line = line "\033[2J\033[H"
    printf "%s", line
    bytes += length(line)
  }
}' >"$flood"

# Vantrel's last screen against the render tool's picture of the same
# bytes, and no loss colour in the status row.
check_vantrel() {
  local w=$1 shot=$work/shot.png
  import -window "$w" "$shot"
  # The start-up font, from the window's size: 80 x 24 cells, a frame of 2
  # and the status row of 16 pixels.
  eval "$(xdotool getwindowgeometry --shell "$w")"
  local cw=$(((WIDTH - 4) / 80)) ch=$(((HEIGHT - 20) / 24)) font
  case "$cw x $ch" in
    "8 x 12") font=1 ;; "8 x 14") font=2 ;; "9 x 14") font=3 ;; "8 x 16") font=4 ;; *) font=5 ;;
  esac
  printf '\033[0m\033[H\033[?25lX' | cat "$flood" - >"$work/sent.bin"
  QT_QPA_PLATFORM=offscreen "$render" --font "$font" --no-trace --png "$work/expected.png" "$work/sent.bin"
  convert "$shot" -crop "$((80 * cw))x$((24 * ch))+2+18" +repage "$work/screen.png"
  [ -n "${KEEP_SHOTS:-}" ] && cp "$shot" "$work/expected.png" "$KEEP_SHOTS/"
  local differ lossy
  differ=$(compare -metric AE "$work/screen.png" "$work/expected.png" null: 2>&1 || true)
  lossy=$(convert "$shot" -crop "$(identify -format %w "$shot")x18+0+0" +repage -fill black -fuzz 0 +opaque '#FF00FF' \
    -format '%[fx:mean>0]' info:)
  printf '    last screen %s the render tool'"'"'s (%s pixels differ); loss shown: %s\n' \
    "$([ "$differ" = 0 ] && echo equals || echo DIFFERS from)" "$differ" "$([ "$lossy" = 0 ] && echo no || echo YES)"
}

# measure NAME RECT LINK-OPTIONS KIND -- TERMINAL COMMAND... (bench/lib.sh's
# run_vantrel and run_others call it): Vantrel's last screen is checked
# while its window is still there.
measure() {
  local name=$1 rect=$2 link=$3 kind=$4
  shift 4
  probe_round "$rect --flood $flood --limit ${LIMIT:-300} $link" "$@"
  printf '%-24s %s\n' "$name" "$probe_result"
  if [ "$kind" = vantrel ] && [ -n "$window" ]; then check_vantrel "$window"; fi
  stop_term
}

echo "$mb MB flood until its last screen shows ($(date -u +%H:%M) UTC)"
if [ -n "${VANTREL_BEFORE:-}" ]; then run_vantrel "vantrel (before)" "$VANTREL_BEFORE"; fi
run_vantrel vantrel "$vantrel"
run_others "xterm urxvt st"
