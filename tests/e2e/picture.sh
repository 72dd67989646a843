#!/usr/bin/env bash
# A picture of the screen from the real window: a host on a pseudo terminal
# pair draws text in colour and graphics while the extended log runs; "save
# screen as picture" must write what vantrel-render draws from that log,
# pixel for pixel, and "copy screen as picture" must put the same picture
# on the clipboard (read back with xclip as image/png).
#   picture.sh SOURCE_DIR VANTREL VANTREL_RENDER
set -euo pipefail
E2E_SOURCE=$1
E2E_APP=$2
render=$3
source "$E2E_SOURCE/tests/e2e/lib.sh"

e2e_start_on_pty_pair

# Online the menu starts DISCONNECT, LOG, paste, screen font, font colour,
# dimmable text, clear, select and copy, command window, reconnect
# automatically, then the two picture items.
# Screen font: the fourth entry, VGA 8 x 16, as the render tool's default.
e2e_menu Down Down Down Down Right Down Down Down Return
e2e_wait 10 bash -c "xdotool getwindowgeometry $E2E_WINDOW | grep -q 'Geometry: 644x404'" ||
  e2e_fail "font 4 not chosen: $(xdotool getwindowgeometry "$E2E_WINDOW" | tail -n 1)"

log="$E2E_WORK/run.log"
e2e_extended_log_to "$log"

# What the host draws: more lines than the screen holds, colours, graphics.
lines=""
for i in $(seq 1 30); do lines+="\033[3$((i % 8))mline $i\033[0m\r\n"; done
e2e_host_says "\033[2J\033[H$lines"
e2e_host_says '\033[5;10H\033[1;33;44m picture \033[0m\020INK 255 0 255 3\r\n\020LINE 10 100 600 370\r\n'
e2e_host_says '\020INK 0 255 255 1\r\n\020ARC 200 150 400 300 0 0\r\n\033[12;1Hdone'
sleep 0.5

# Saved through its dialog.
picture="$E2E_WORK/screen.png"
e2e_menu Down Down Down Down Down Down Down Down Down Down Down Return
e2e_wait 10 e2e_window_named "save screen as picture" || e2e_fail "no picture dialog"
xdotool windowfocus --sync "$(e2e_window_named "save screen as picture")"
xdotool type --delay 20 "$picture"
xdotool key Return
e2e_wait 10 test -s "$picture" || e2e_fail "the picture was not written"
sleep 0.3
[ "$(identify -format '%m %wx%h' "$picture")" = "PNG 640x384" ] || e2e_fail "not a 640x384 PNG: $(identify "$picture")"

# Copied to the clipboard.
e2e_menu Down Down Down Down Down Down Down Down Down Down Down Down Return
e2e_wait 10 sh -c "xclip -selection clipboard -t TARGETS -o | grep -qx image/png" || e2e_fail "no image on the clipboard"
xclip -selection clipboard -t image/png -o >"$E2E_WORK/clip.png"

QT_QPA_PLATFORM=offscreen "$render" --font 4 --log "$log" --png "$E2E_WORK/replay.png" || e2e_fail "the log did not replay"
[ "$(convert "$picture" -format '%[fx:mean>0.005]' info:)" = 1 ] || e2e_fail "the picture is nearly empty"
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" = 0 ]; }
same "$picture" "$E2E_WORK/replay.png" || {
  E2E_KEEP=1
  e2e_fail "the saved picture differs from the replay's (kept in $E2E_WORK)"
}
same "$E2E_WORK/clip.png" "$picture" || {
  E2E_KEEP=1
  e2e_fail "the clipboard's picture differs from the saved one (kept in $E2E_WORK)"
}
echo "PASS picture"
