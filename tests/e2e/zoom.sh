#!/usr/bin/env bash
# The zoom in the real window: at 2x (the popup menu's "zoom") the window is
# its 1x screenshot scaled by two, pixel for pixel (nearest neighbour:
# screen, frame and status row); mouse reports give the cells under the
# pointer; the choice is remembered; a picture of the screen stays at 1x.
#   zoom.sh SOURCE_DIR VANTREL
set -euo pipefail
E2E_SOURCE=$1
E2E_APP=$2
source "$E2E_SOURCE/tests/e2e/lib.sh"

E2E_SCREEN=2600x1600x24 e2e_start_on_pty_pair
e2e_keyboard_ready
# Start-up entry 8: 8 x 12 cells, the window 644 x 308.
geometry_is() { xdotool getwindowgeometry "$E2E_WINDOW" | grep -q "Geometry: $1\$"; }
e2e_wait 10 geometry_is 644x308 || e2e_fail "not the 1x window: $(xdotool getwindowgeometry "$E2E_WINDOW")"

# A screen to compare: colours, graphics, the cursor hidden (its mark blinks).
lines=""
for i in $(seq 1 26); do lines+="\033[3$((i % 8));4$(((i + 3) % 8))mzoom line $i\033[0m\r\n"; done
e2e_host_says "\033[?25l\033[2J\033[H$lines"
e2e_host_says '\020INK 255 0 255 3\r\n\020LINE 5 20 630 280\r\n\020INK 0 255 255 1\r\n\020ARC 160 100 300 250 0 0\r\n'
# The pointer over cell (40, 10) in both shots: the status row shows it.
xdotool mousemove --window "$E2E_WINDOW" $((2 + 39 * 8 + 4)) $((18 + 9 * 12 + 6))
sleep 0.5
import -window "$E2E_WINDOW" "$E2E_WORK/one.png"

# zoom (online the fifteenth item, after line settings and time stamps), 2x.
e2e_menu Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Right Down Return
e2e_wait 10 geometry_is 1288x616 || e2e_fail "not the 2x window: $(xdotool getwindowgeometry "$E2E_WINDOW")"
xdotool mousemove --window "$E2E_WINDOW" $((2 * (2 + 39 * 8 + 4))) $((2 * (18 + 9 * 12 + 6)))
sleep 0.5
import -window "$E2E_WINDOW" "$E2E_WORK/two.png"
# The times since data came and went (labels 2 and 3) change between the
# shots: left out of both.
mask="rectangle 396,0 567,27"
convert "$E2E_WORK/one.png" -sample 200% -fill black -draw "$mask" "$E2E_WORK/one-scaled.png"
convert "$E2E_WORK/two.png" -fill black -draw "$mask" "$E2E_WORK/two-masked.png"
differ=$(compare -metric AE "$E2E_WORK/one-scaled.png" "$E2E_WORK/two-masked.png" null: 2>&1 || true)
[ "$differ" = 0 ] || {
  E2E_KEEP=1
  e2e_fail "the 2x window differs from the 1x one scaled in $differ pixels (kept in $E2E_WORK)"
}
[ "$(convert "$E2E_WORK/two.png" -format '%[fx:mean>0.01]' info:)" = 1 ] || e2e_fail "the 2x window is nearly empty"

# Drawn at 2x as it arrives (only the changed spans repainted): the same as
# the whole window painted afresh at 2x.
e2e_host_says '\033[3;30H\033[1;32mdrawn at 2x\033[0m\033[5;5Hand here'
sleep 0.3
import -window "$E2E_WINDOW" "$E2E_WORK/spans.png"
zoom_to() {
  e2e_menu Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Right "$@" Return
}
zoom_to
e2e_wait 10 geometry_is 644x308 || e2e_fail "not back at 1x"
zoom_to Down
e2e_wait 10 geometry_is 1288x616 || e2e_fail "not at 2x again"
xdotool mousemove --window "$E2E_WINDOW" $((2 * (2 + 39 * 8 + 4))) $((2 * (18 + 9 * 12 + 6)))
sleep 0.5
import -window "$E2E_WINDOW" "$E2E_WORK/whole.png"
convert "$E2E_WORK/spans.png" -fill black -draw "$mask" "$E2E_WORK/spans-masked.png"
convert "$E2E_WORK/whole.png" -fill black -draw "$mask" "$E2E_WORK/whole-masked.png"
differ=$(compare -metric AE "$E2E_WORK/spans-masked.png" "$E2E_WORK/whole-masked.png" null: 2>&1 || true)
[ "$differ" = 0 ] || {
  E2E_KEEP=1
  e2e_fail "what was drawn at 2x differs from the window painted afresh in $differ pixels (kept in $E2E_WORK)"
}

# Mouse reports at 2x: the middle of a cell, and its corners, give that cell.
failures=0
e2e_host_says '\033[?1000h'
report() {  # col row: the VT200 press report of that cell
  printf '1b5b4d20%02x%02x' $((32 + $1)) $((32 + $2))
}
for cell in "33 7" "1 1" "80 24" "12 20"; do
  set -- $cell
  for dx in 1 8 15; do
    for dy in 1 12 23; do
      x=$((4 + ($1 - 1) * 16 + dx)) y=$((36 + ($2 - 1) * 24 + dy))
      mark=$(e2e_far_size)
      xdotool mousemove --window "$E2E_WINDOW" "$x" "$y" mousedown 1 mouseup 1
      e2e_check_sent "cell $1,$2 at $x,$y" "$mark" "$(report "$1" "$2")1b5b4d23$(printf '%02x%02x' $((32 + $1)) $((32 + $2)))"
    done
  done
done
e2e_host_says '\033[?1000l'
[ $failures -eq 0 ] || e2e_fail "$failures mouse cases failed"

# The cursor mark on its zoomed cell (20, 5): x 4 + 19 * 16, y 36 + 4 * 24.
e2e_host_says '\033[?25h\033[5;20H'
# The cell all red (the mark is opaque), the pixels just around it not.
all_red() { [ "$(convert "$E2E_WORK/mark.png" -crop "$1" +repage -format '%[fx:minima.r==1 && maxima.g==0 && maxima.b==0]' info:)" = 1 ]; }
mark_at() {
  import -window "$E2E_WINDOW" "$E2E_WORK/mark.png"
  all_red 16x24+308+132 && ! all_red 1x24+307+132 && ! all_red 1x24+324+132 && ! all_red 16x1+308+131 && ! all_red 16x1+308+156
}
e2e_wait 10 mark_at || e2e_fail "the cursor mark is not on its cell (kept: $E2E_WORK/mark.png)"

# Select and copy at 2x: a drag over the first four cells of "zoom line
# 10" (row 7) copies "zoom", and Ctrl+A, Ctrl+C the history and the screen.
xdotool keydown ctrl keydown shift key c keyup shift keyup ctrl
sleep 0.5
y=$((36 + 6 * 24 + 12))
xdotool mousemove --window "$E2E_WINDOW" 5 "$y" mousedown 1 mousemove --window "$E2E_WINDOW" $((4 + 4 * 16 + 2)) "$y" mouseup 1
sleep 0.3
xdotool keydown ctrl key c keyup ctrl
sleep 0.3
[ "$(xclip -selection clipboard -o)" = "zoom" ] || e2e_fail "the drag at 2x copied '$(xclip -selection clipboard -o)'"
xdotool keydown ctrl key a key c keyup ctrl
sleep 0.3
copied=$(xclip -selection clipboard -o)
for i in 1 10 26; do grep -qx "zoom line $i" <<<"$copied" || e2e_fail "select and copy at 2x: no line $i"; done
xdotool key Escape
sleep 0.3

# A picture of the screen stays at 1x.
e2e_menu Down Down Down Down Down Down Down Down Down Down Down Return
e2e_wait 10 e2e_window_named "save screen as picture" || e2e_fail "no picture dialog"
xdotool windowfocus --sync "$(e2e_window_named "save screen as picture")"
xdotool type --delay 20 "$E2E_WORK/picture.png"
xdotool key Return
e2e_wait 10 test -s "$E2E_WORK/picture.png" || e2e_fail "the picture was not written"
sleep 0.3
[ "$(identify -format '%wx%h' "$E2E_WORK/picture.png")" = 640x288 ] || e2e_fail "the picture is $(identify "$E2E_WORK/picture.png")"

# Remembered: the next start is at 2x.
kill "$E2E_VANTREL"
e2e_wait 20 bash -c "! kill -0 $E2E_VANTREL 2>/dev/null" || e2e_fail "vantrel did not stop"
e2e_start_vantrel /S "$E2E_WORK/ttyV:115200"
e2e_wait 10 geometry_is 1288x616 || e2e_fail "the zoom was not remembered: $(xdotool getwindowgeometry "$E2E_WINDOW")"
echo "PASS zoom"
