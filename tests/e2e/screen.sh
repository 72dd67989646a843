#!/usr/bin/env bash
# The picture after a burst is the screen's text. Over loopback TCP (/N) or
# a pseudo terminal (/S):
#   burst  the demo BASIC runs a loop of 2000 PRINT lines (100 KB, more than
#          the receive ring holds) while the terminal is held up for a
#          moment, and prompts again;
#   flood  a host sends 50 MB of coloured, cursor-addressed text as fast as
#          the link takes it, then asks for the cursor position.
# After the last byte the window's screen must equal vantrel-render's
# picture of exactly the bytes the host sent, outside the cursor's cell, and
# the ring label must not show a loss.
#   screen.sh network|serial burst|flood SOURCE_DIR VANTREL VANTREL_RENDER
set -euo pipefail
mode=$1
what=$2
E2E_SOURCE=$3
E2E_APP=$4
render=$5
source "$E2E_SOURCE/tests/e2e/lib.sh"

build="(build: 4-sept-2019)      *** TEST VERSION ***"
sent="$E2E_WORK/host.bin"      # every byte the host sent, exactly
replies="$E2E_WORK/replies.bin"
: >"$sent"
: >"$replies"

# The host program, run by socat at the far end of the link: its output is
# copied to $sent on its way to the terminal.
host="$E2E_WORK/host.sh"
if [ "$what" = burst ]; then
  mkdir -p "$E2E_WORK/host"
  cat >"$host" <<EOF
cd "$E2E_WORK/host"
socat STDIO "EXEC:bwbasic,$E2E_BASIC_PTY" | tee -a "$sent"
EOF
else
  # 50 MB: lines of words in changing colours, now and then a cursor jump
  # and an erase, so that stale cells anywhere would show; the last screen
  # ends with a line of its own and a cursor position request.
  flood="$E2E_WORK/flood.bin"
  awk 'BEGIN {
    srand(14)
    words = "alpha BETA gamma 42 delta epsilon zeta eta theta iota kappa LAMBDA mu nu xi omicron pi rho"
    n = split(words, w, " ")
    total = 0
    for (i = 1; total < 50 * 1000 * 1000; i++) {
      line = sprintf("\033[3%d;4%dm%06d", i % 8, (i / 8) % 8, i)
      for (k = 0; k < 6; k++) line = line " " w[1 + (i * 7 + k * 3) % n]
      line = line "\033[0m\r\n"
      if (i % 97 == 0) line = line sprintf("\033[%d;%dH\033[K", 1 + i % 24, 1 + i % 70)
      if (i % 1013 == 0) line = line "\033[2J\033[H"
      printf "%s", line
      total += length(line)
    }
    printf "\033[1;37;44mTHE LAST SCREEN\033[0m\033[6n"
  }' >"$flood"
  # The flood starts once the font is chosen: choosing it clears the screen,
  # and a fast drain can take all 50 MB before the menu is through.
  cat >"$host" <<EOF
while [ ! -e "$E2E_WORK/go" ]; do sleep 0.1; done
cp "$flood" "$sent"
cat "$flood"
exec cat >"$replies"
EOF
fi

e2e_start_x
if [ "$mode" = network ]; then
  port=$(e2e_free_port) || e2e_fail "no free port"
  socat -d -d -lf "$E2E_WORK/socat.log" "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,nodelay" "EXEC:bash $host" &
  E2E_PIDS+=($!)
  e2e_wait 10 grep -q "listening on" "$E2E_WORK/socat.log" || e2e_fail "host did not listen on $port"
  name="127.0.0.1:$port"
  e2e_start_vantrel /N "$name"
else
  device="$E2E_WORK/ttyHOST"
  socat "PTY,link=$device,raw,echo=0,wait-slave" "EXEC:bash $host" 2>"$E2E_WORK/socat.log" &
  E2E_PIDS+=($!)
  e2e_wait 10 test -e "$device" || e2e_fail "no pseudo terminal at $device"
  name="$device:115200"
  e2e_start_vantrel /S "$name"
fi
e2e_wait 20 caption_is "$name   Vantrel   $build" || e2e_fail "caption: $(e2e_caption)"
# Screen font: the fourth entry, VGA 8 x 16, as the render tool draws below.
e2e_menu Down Down Down Down Right Down Down Down Return
e2e_wait 10 bash -c "xdotool getwindowgeometry $E2E_WINDOW | grep -q 'Geometry: 644x404'" ||
  e2e_fail "font 4 not chosen: $(xdotool getwindowgeometry "$E2E_WINDOW" | tail -n 1)"
: >"$E2E_WORK/go"

sent_has_text() { grep -qaF -- "$1" "$sent"; }
replies_have_report() { grep -qaE $'\033\\[[0-9]+;[0-9]+R' "$replies"; }
# Waits until $sent has not grown for $1 seconds, at most $2 seconds.
wait_host_quiet() {
  local end=$((SECONDS + $2)) size last=-1 since=$SECONDS
  while [ $SECONDS -lt $end ]; do
    size=$(stat -c %s "$sent")
    if [ "$size" != "$last" ]; then last=$size since=$SECONDS
    elif [ $((SECONDS - since)) -ge "$1" ]; then return 0; fi
    sleep 0.2
  done
  return 1
}

if [ "$what" = burst ]; then
  e2e_wait 20 sent_has_text 'bwBASIC:' || e2e_fail "no prompt from the host"
  xdotool windowfocus --sync "$E2E_WINDOW"
  xdotool mousemove --window "$E2E_WINDOW" 300 200
  for line in '10 FOR I = 1 TO 2000' '20 PRINT "OUTPUT LINE NUMBER"; I; "OF A BURST OF 2000 LINES"' '30 NEXT I' 'RUN'; do
    xdotool type --delay 15 "$line"
    xdotool key Return
    sleep 0.3
  done
  # The terminal held up for a moment, as on a busy machine: what the loop
  # printed meanwhile waits in the link's buffers and fills the ring at once.
  kill -STOP "$E2E_VANTREL"
  e2e_wait 5 sent_has_text 'OUTPUT LINE NUMBER 2000' || true
  kill -CONT "$E2E_VANTREL"
  e2e_wait 60 sent_has_text 'OUTPUT LINE NUMBER 2000' || e2e_fail "the loop did not run to its end"
  wait_host_quiet 2 60 || e2e_fail "the host does not stop"
  [ "$(grep -ac 'bwBASIC:' "$sent")" -ge 5 ] || e2e_fail "no prompt after the loop"
  sleep 0.5   # the repaint after the last drain
else
  e2e_wait 240 replies_have_report || e2e_fail "the flood's last byte was not drained"
  sleep 0.5
fi

shot="$E2E_WORK/window.png"
import -window "$E2E_WINDOW" "$shot"

QT_QPA_PLATFORM=offscreen "$render" --font 4 --no-trace --png "$E2E_WORK/expected.png" --json "$E2E_WORK/state.json" "$sent" ||
  e2e_fail "vantrel-render failed"
e2e_same_screen "$shot" "$E2E_WORK/expected.png" "$E2E_WORK/state.json" "the render tool's picture"
# The status row (above the screen) holds no pixel of the loss colour.
lossy=$(convert "$shot" -crop "$(identify -format %w "$shot")x18+0+0" +repage -fill black -fuzz 0 +opaque '#FF00FF' \
  -format '%[fx:mean>0]' info:)
[ "$lossy" = 0 ] || { E2E_KEEP=1; e2e_fail "the ring label shows a loss (kept in $E2E_WORK)"; }
echo "PASS screen $mode $what"
