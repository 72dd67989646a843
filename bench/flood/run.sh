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
bash scripts/deps.sh bench
build=${BUILD_DIR:-build-bench}
if [ -z "${BUILD_DIR:-}" ]; then
  cmake -S . -B build-bench -G Ninja -DVANTREL_BENCH=ON -DVANTREL_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-bench -j "${JOBS:-4}" --target vantrel vantrel-render vantrel-pixel-probe >/dev/null
fi
probe=$build/bench/vantrel-pixel-probe
render=$build/tools/render/vantrel-render
vantrel=${VANTREL:-$build/vantrel}

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"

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

free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 20000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}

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

# measure NAME RECT LINK-OPTIONS CHECK -- TERMINAL COMMAND...
measure() {
  local name=$1 rect=$2 link=$3 check=$4; shift 5
  rm -f "$work/window" "$work/out"
  # shellcheck disable=SC2086
  "$probe" --window "@$work/window" $rect --flood "$flood" --limit "${LIMIT:-300}" $link >"$work/out" 2>&1 &
  local probe_pid=$!
  for _ in $(seq 100); do grep -q listening "$work/out" 2>/dev/null && break; sleep 0.05; done
  XDG_CONFIG_HOME="$work/config" "$@" >/dev/null 2>&1 &
  local term=$!
  local w=""
  for _ in $(seq 200); do
    w=$(xdotool search --onlyvisible --pid "$term" --name '.' 2>/dev/null | head -n 1 || true)
    [ -n "$w" ] && break
    sleep 0.05
  done
  echo "$w" >"$work/window"
  wait "$probe_pid" || true
  printf '%-24s %s\n' "$name" "$(grep -v listening "$work/out")"
  [ "$check" = yes ] && [ -n "$w" ] && check_vantrel "$w"
  kill "$term" 2>/dev/null || true
  wait "$term" 2>/dev/null || true
}

run_vantrel() {
  local label=$1 bin=$2 port
  port=$(free_port)
  measure "$label TCP" "--grid 2,18,4,20" "--tcp $port" yes -- "$bin" /N "127.0.0.1:$port"
  measure "$label pty" "--grid 2,18,4,20" "--pty $work/tty" yes -- "$bin" /S "$work/tty:115200"
}
run_other() {
  local label=$1 rect=$2; shift 2
  local port
  port=$(free_port)
  measure "$label TCP" "$rect" "--tcp $port" no -- "$@" -e sh -c "stty raw -echo; exec socat - TCP:127.0.0.1:$port"
  measure "$label pty" "$rect" "--fifo $work/fifo" no -- "$@" -e sh -c "stty raw -echo; exec cat $work/fifo"
}

echo "$mb MB flood until its last screen shows ($(date -u +%H:%M) UTC)"
if [ -n "${VANTREL_BEFORE:-}" ]; then run_vantrel "vantrel (before)" "$VANTREL_BEFORE"; fi
run_vantrel vantrel "$vantrel"
for t in ${TERMINALS-xterm urxvt st}; do
  case $t in
    xterm) run_other xterm "--rect 2,2,6,13" xterm -geometry 80x24+0+0 -fn fixed ;;
    urxvt) run_other urxvt "--rect 2,2,6,13" urxvt +sb -geometry 80x24+0+0 -fn fixed ;;
    st) run_other st "--rect 2,2,6,13" stterm -g 80x24+0+0 -f fixed ;;
  esac
done
