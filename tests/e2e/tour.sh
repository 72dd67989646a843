#!/usr/bin/env bash
# A newcomer's tour of the real window on a serial link to the demo BASIC:
# every item of the popup menu once and every hot key once. Dialogs that
# ask are cancelled, boxes are answered; afterwards the terminal still
# talks to the host, and the hot keys sent it nothing.
#   tour.sh SOURCE_DIR VANTREL
set -euo pipefail
E2E_SOURCE=$1
E2E_APP=$2
source "$E2E_SOURCE/tests/e2e/lib.sh"

build="(build: 4-sept-2019)      *** TEST VERSION ***"
e2e_start_x
device="$E2E_WORK/ttyBASIC"
e2e_start_pty_host "$device" bwbasic
e2e_start_vantrel /S "$device:115200"
e2e_wait 20 caption_is "$device:115200   Vantrel   $build" || e2e_fail "caption: $(e2e_caption)"
e2e_wait 20 received_has 'bwBASIC:' || e2e_fail "no prompt from the host"
xdotool windowfocus --sync "$E2E_WINDOW"
xdotool mousemove --window "$E2E_WINDOW" 300 200

alive() { kill -0 "$E2E_VANTREL" || e2e_fail "the terminal ended ($1)"; }
sent_before=$(e2e_sent | wc -c)

# Hot keys. Those that only report show a plain box.
for key in 1 2 3 4 a b c d r u u z; do e2e_hotkey alt "$key"; sleep 0.2; alive "Alt+$key"; done
e2e_hotkey alt p; sleep 0.3; alive "Alt+p"          # an empty clipboard queues nothing
e2e_hotkey alt l; e2e_cancel_dialog "Save As"           # no log file yet: the dialog asks
e2e_hotkey alt m; sleep 0.4; xdotool key Escape     # the menu at the pointer
for key in 1 2 4 6 7 7 9; do e2e_hotkey ctrl "$key"; e2e_answer_box "Vantrel"; alive "Ctrl+$key"; done
e2e_hotkey ctrl 3; sleep 0.2; e2e_hotkey ctrl 3; sleep 0.2; alive "Ctrl+3"
[ "$(e2e_sent | wc -c)" = "$sent_before" ] || e2e_fail "a hot key sent something: $(e2e_sent | tail -c 100)"
caption_is "$device:115200   Vantrel   $build" || e2e_fail "a hot key took the link: $(e2e_caption)"

# The menu, item by item (online, not logging, no paste): 1 DISCONNECT,
# 2 LOG to file, 3 paste, 4 screen font, 5 font colour, 6 dimmable text,
# 7 clear, 8 select and copy, 9 command window.
e2e_menu Down Down Return; e2e_cancel_dialog "Save As"
e2e_menu Down Down Down Right Return; sleep 0.3; alive "paste from clipboard"
e2e_menu Down Down Down Right Down Return; e2e_cancel_dialog "Open"
for n in 1 2 3 4 5 6 7 8 9 10; do
  downs=$(printf 'Down %.0s' $(seq 2 "$n"))
  # shellcheck disable=SC2086
  e2e_menu Down Down Down Down Right $downs Return
  sleep 0.3
  alive "screen font $n"
done
e2e_menu Down Down Down Down Right Down Down Down Down Down Down Down Down Down Down Return
e2e_cancel_dialog "Select Font"
for n in 1 2 3 4 5 6 7; do
  downs=$(printf 'Down %.0s' $(seq 2 "$n"))
  # shellcheck disable=SC2086
  e2e_menu Down Down Down Down Down Right $downs Return
  alive "font colour $n"
done
for n in 1 2 3; do
  downs=$(printf 'Down %.0s' $(seq 2 "$n"))
  # shellcheck disable=SC2086
  e2e_menu Down Down Down Down Down Down Right $downs Return
  alive "dimmable text $n"
done
for n in 1 2 3; do
  downs=$(printf 'Down %.0s' $(seq 2 "$n"))
  # shellcheck disable=SC2086
  e2e_menu Down Down Down Down Down Down Down Right $downs Return
  alive "clear $n"
done
e2e_menu Down Down Down Down Down Down Down Down Return   # select and copy
sleep 0.5
xdotool key Escape; sleep 0.3; alive "select and copy"
e2e_menu Down Down Down Down Down Down Down Down Down Return   # command window
e2e_wait 10 e2e_window_named "VT and GFX  Commands" || e2e_fail "no command window"
xdotool windowmove "$(e2e_window_named "VT and GFX  Commands")" 700 450
xdotool windowfocus --sync "$E2E_WINDOW"

# Still talking to the host.
xdotool type --delay 20 'PRINT 6*7'
xdotool key Return
e2e_wait 20 received_has ' 42' || e2e_fail "no answer after the tour: $(e2e_received | tail -c 200)"

e2e_hotkey alt space   # DISCONNECT
e2e_wait 20 caption_is "Vantrel   $build" || e2e_fail "still online after Alt+Space: $(e2e_caption)"
kill -TERM "$E2E_VANTREL"
e2e_wait 20 bash -c "! kill -0 $E2E_VANTREL" || e2e_fail "the terminal did not end"
wait "$E2E_VANTREL" || e2e_fail "the terminal ended with status $?"
echo "PASS tour"
