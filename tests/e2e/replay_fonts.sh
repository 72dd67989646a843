#!/usr/bin/env bash
# The extended log carries the screen font: a session in each built-in
# entry of the real window (the start-up entry 8 first), logged, and
# replayed by vantrel-render --log without --font, gives the window's own
# saved picture pixel for pixel; so does a log across a font change.
#   replay_fonts.sh SOURCE_DIR VANTREL VANTREL_RENDER
set -euo pipefail
E2E_SOURCE=$1
E2E_APP=$2
render=$3
source "$E2E_SOURCE/tests/e2e/lib.sh"

e2e_start_on_pty_pair
e2e_keyboard_ready

# The cells of the ten entries, as the font table gives them.
cells=(x 8x12 8x14 9x14 8x16 9x16 8x16 9x16 8x12 12x16 10x18)

window_is() { xdotool getwindowgeometry "$E2E_WINDOW" | grep -q "Geometry: $1\$"; }
# The window of entry $1: 80 x 24 cells, the frame and the status row.
window_of() {
  local w=${cells[$1]%x*} h=${cells[$1]#*x}
  echo "$((80 * w + 4))x$((24 * h + 20))"
}
# Screen font: online the fourth item; its entries in order.
choose_font() {
  local downs=()
  for _ in $(seq 2 "$1"); do downs+=(Down); done
  e2e_menu Down Down Down Down Right "${downs[@]}" Return
  e2e_wait 10 window_is "$(window_of "$1")" ||
    e2e_fail "entry $1 not chosen: $(xdotool getwindowgeometry "$E2E_WINDOW" | tail -n 1)"
}
# LOG to file (online the second item) to the new file $1.
log_to() {
  e2e_menu Down Down Return
  e2e_wait 10 e2e_window_named "Save As" || e2e_fail "no save dialog for the log"
  xdotool windowfocus --sync "$(e2e_window_named "Save As")"
  xdotool type --delay 20 "$1"
  xdotool key Return
  e2e_wait 10 test -e "$1" || e2e_fail "the log was not created"
  xdotool windowfocus --sync "$E2E_WINDOW"
}
# What the host draws: text in colour that scrolls, and graphics within the
# smallest screen (640 x 288).
draw() {
  local lines="" i
  for i in $(seq 1 28); do lines+="\033[3$((i % 8))m$1 line $i\033[0m\r\n"; done
  e2e_host_says "\033[2J\033[H$lines"
  e2e_host_says '\033[3;7H\033[1;33;44m font \033[0m\020INK 255 0 255 3\r\n\020LINE 5 20 630 280\r\n'
  e2e_host_says '\020INK 0 255 255 1\r\n\020ARC 160 100 300 250 0 0\r\n\033[10;1Hdone'
  sleep 0.3
}
# save screen as picture (the eleventh item) to $1.
save_picture() {
  e2e_menu Down Down Down Down Down Down Down Down Down Down Down Return
  e2e_wait 10 e2e_window_named "save screen as picture" || e2e_fail "no picture dialog"
  xdotool windowfocus --sync "$(e2e_window_named "save screen as picture")"
  xdotool type --delay 20 "$1"
  xdotool key Return
  e2e_wait 10 test -s "$1" || e2e_fail "the picture was not written"
  sleep 0.3
  xdotool windowfocus --sync "$E2E_WINDOW"
}
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" = 0 ]; }
# The log $1 replayed without --font against the picture $2, of the size $3.
check_replay() {
  QT_QPA_PLATFORM=offscreen "$render" --log "$1" --png "$1.png" 2>"$1.err" || e2e_fail "$1 did not replay: $(cat "$1.err")"
  [ "$(identify -format '%wx%h' "$2")" = "$3" ] || e2e_fail "$2 is not $3: $(identify "$2")"
  same "$2" "$1.png" || {
    E2E_KEEP=1
    e2e_fail "the replay of $1 differs from the saved picture $2 (kept in $E2E_WORK)"
  }
  ! grep -q warning "$1.err" || e2e_fail "the replay of $1 warned: $(cat "$1.err")"
}
picture_of() {
  local w=${cells[$1]%x*} h=${cells[$1]#*x}
  echo "$((80 * w))x$((24 * h))"
}

# The start-up entry with no stored settings.
e2e_wait 10 window_is "$(window_of 8)" || e2e_fail "not started in entry 8: $(xdotool getwindowgeometry "$E2E_WINDOW")"
e2e_hotkey ctrl 7
e2e_answer_box "Vantrel"
for entry in 8 1 2 3 4 5 6 7 9 10; do
  [ "$entry" = 8 ] || choose_font "$entry"
  log="$E2E_WORK/entry$entry.log"
  log_to "$log"
  draw "entry $entry"
  save_picture "$E2E_WORK/entry$entry.png"
  e2e_hotkey alt l
  check_replay "$log" "$E2E_WORK/entry$entry.png" "$(picture_of "$entry")"
  grep -q "^99h 01m 00s 00$(printf %02d "$entry")ms   0 bytes" "$log" || e2e_fail "no screen font line in $log"
  echo "entry $entry: replayed in its own font"
done

# A font chosen while logging: the replay rebuilds the screen there as the
# window did, in the new font.
log="$E2E_WORK/change.log"
log_to "$log"
draw "before"
choose_font 2
draw "after"
save_picture "$E2E_WORK/change.png"
e2e_hotkey alt l
check_replay "$log" "$E2E_WORK/change.png" "$(picture_of 2)"
grep -q "^99h 02m 00s 0002ms   0 bytes" "$log" || e2e_fail "no font change line in $log"
echo "PASS replay_fonts"
