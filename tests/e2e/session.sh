#!/usr/bin/env bash
# One whole session as a user has it: connect with /N to the demo BASIC,
# choose a screen font, open the command window, switch to the extended log
# format and start logging through the menu and its dialog, type a program
# that prints in colour and draws with DLE commands, RUN it, take a picture
# of the screen, DISCONNECT, quit. The log, replayed by vantrel-render,
# must draw the same picture pixel for pixel outside the cursor's cell.
#   session.sh SOURCE_DIR VANTREL VANTREL_RENDER
set -euo pipefail
E2E_SOURCE=$1
E2E_APP=$2
render=$3
source "$E2E_SOURCE/tests/e2e/lib.sh"

build="(build: 4-sept-2019)      *** TEST VERSION ***"
e2e_start_x
port=$(e2e_free_port) || e2e_fail "no free port"
e2e_start_tcp_host "$port" bwbasic
e2e_start_vantrel /N "127.0.0.1:$port"
e2e_wait 20 caption_is "127.0.0.1:$port   Vantrel   $build" || e2e_fail "caption: $(e2e_caption)"
e2e_wait 20 received_has 'bwBASIC:' || e2e_fail "no prompt from the host"

# Screen font: the fourth entry, VGA 8 x 16 (the submenu opens on the first).
e2e_menu Down Down Down Down Right Down Down Down Return
e2e_wait 10 bash -c "xdotool getwindowgeometry $E2E_WINDOW | grep -q 'Geometry: 644x404'" ||
  e2e_fail "font 4 not chosen: $(xdotool getwindowgeometry "$E2E_WINDOW" | tail -n 1)"

# The command window, moved off the screen area so it hides none of it.
e2e_menu Down Down Down Down Down Down Down Down Down Return
e2e_wait 10 e2e_window_named "VT and GFX  Commands" || e2e_fail "no command window"
xdotool windowmove "$(e2e_window_named "VT and GFX  Commands")" 700 450
xdotool windowfocus --sync "$E2E_WINDOW"

log="$E2E_WORK/session.log"
e2e_extended_log_to "$log"

program=(
  '10 PRINT CHR$(27);"[2J";CHR$(27);"[H";'
  '20 PRINT CHR$(16);"CLEAR 0 0 639 383"'
  '30 PRINT CHR$(27);"[1;33mHELLO FROM BASIC";CHR$(27);"[0m"'
  '40 PRINT CHR$(27);"[5;10H";CHR$(27);"[32;44mgreen on blue";CHR$(27);"[0m"'
  '50 PRINT CHR$(16);"INK 255 0 255 3"'
  '60 PRINT CHR$(16);"LINE 10 100 600 370"'
  '70 PRINT CHR$(16);"INK 0 255 255 1"'
  '80 PRINT CHR$(16);"ARC 200 150 400 300 0 0"'
  '90 PRINT CHR$(27);"[12;1Hdone"'
  'RUN'
)
for line in "${program[@]}"; do
  xdotool type --delay 15 "$line"
  xdotool key Return
  sleep 0.2
done
e2e_wait 30 received_has 'done' || e2e_fail "the program did not run: $(e2e_received | tail -c 300)"
sleep 1.5   # the host's prompt, and the drain's next repaint

shot="$E2E_WORK/window.png"
import -window "$E2E_WINDOW" "$shot"
e2e_menu_first_item   # DISCONNECT
e2e_wait 20 caption_is "Vantrel   $build" || e2e_fail "still online after DISCONNECT: $(e2e_caption)"
kill -TERM "$E2E_VANTREL"
e2e_wait 20 bash -c "! kill -0 $E2E_VANTREL" || e2e_fail "the terminal did not end"
wait "$E2E_VANTREL" || e2e_fail "the terminal ended with status $?"
grep -q '<ESC>\[2J' "$log" || e2e_fail "the log holds no extended blocks"

# The same screen from the log, and both pictures with the cursor's cell
# (the blinking mark in the window) blacked out.
QT_QPA_PLATFORM=offscreen "$render" --font 4 --log "$log" --png "$E2E_WORK/replay.png" --json "$E2E_WORK/state.json" ||
  e2e_fail "the log did not replay"
e2e_same_screen "$shot" "$E2E_WORK/replay.png" "$E2E_WORK/state.json" "the replayed picture"
echo "PASS session"
