#!/usr/bin/env bash
# The real window against the demo BASIC host, over loopback TCP (/N) or a
# pseudo terminal (/S): the link comes up, the caption names it, a program
# typed RUN that asks for the cursor position and the layer size gets both
# answers, and DISCONNECT takes the link down.
# The host's pseudo terminal echoes the replies as a board does; the
# program leaves no trace of them on the screen (the session's extended
# log, replayed, shows the screen).
#   link_session.sh network|serial SOURCE_DIR VANTREL VANTREL_RENDER
set -euo pipefail
mode=$1
E2E_SOURCE=$2
E2E_APP=$3
render=$4
source "$E2E_SOURCE/tests/e2e/lib.sh"

build="(build: 4-sept-2019)      *** TEST VERSION ***"
e2e_start_x
e2e_start_basic_link "$mode"
name=$E2E_LINK_NAME

e2e_wait 20 caption_is "$name   Vantrel   $build" || e2e_fail "caption: $(e2e_caption)"
e2e_wait 20 received_has 'bwBASIC:' || e2e_fail "no prompt from the host"
xdotool windowfocus --sync "$E2E_WINDOW"
xdotool mousemove --window "$E2E_WINDOW" 300 200
log="$E2E_WORK/session.log"
e2e_extended_log_to "$log"
xdotool mousemove --window "$E2E_WINDOW" 300 200
xdotool type --delay 20 'RUN "cursor.bas"'
xdotool key Return
# "The cursor is here ->" ends in column 50 of row 12, so the cursor stands
# in column 51; the layer is 80 x 24 cells of the start-up font.
e2e_wait 20 sent_has '.[12;51R' || e2e_fail "no cursor position report: $(e2e_sent)"
e2e_wait 20 received_has 'row 12 column 51' || e2e_fail "the program did not get the report: $(e2e_received | tail -c 300)"
e2e_wait 20 received_has 'graphics layer' || e2e_fail "no size reply reached the program"
e2e_wait_quiet 1 10 || true
e2e_hotkey alt l
QT_QPA_PLATFORM=offscreen "$render" --log "$log" --text "$E2E_WORK/screen.txt" || e2e_fail "the log did not replay"
# Row 12 ends at the arrow; no echoed reply anywhere.
row12=$(sed -n 12p "$E2E_WORK/screen.txt")
[ "$row12" = "$(printf '%-80s' '                             The cursor is here ->')" ] || e2e_fail "row 12 is '$row12'"
! grep -qE '\^\[|;51R|R640' "$E2E_WORK/screen.txt" || e2e_fail "an echoed reply shows: $(grep -nE '\^\[|;51R|R640' "$E2E_WORK/screen.txt")"
grep -q 'row 12 column 51' "$E2E_WORK/screen.txt" || e2e_fail "no result row: $(cat "$E2E_WORK/screen.txt")"

if [ "$mode" = network ]; then
  e2e_menu_first_item   # DISCONNECT
  e2e_wait 20 caption_is "Vantrel   $build" || e2e_fail "still online after DISCONNECT: $(e2e_caption)"
  kill -0 "$E2E_VANTREL" || e2e_fail "the terminal ended"
fi
# Ending the program (as a logout does) closes the window in order: the
# link first, then the program ends of its own.
kill -TERM "$E2E_VANTREL"
e2e_wait 20 bash -c "! kill -0 $E2E_VANTREL" || e2e_fail "the terminal did not end on SIGTERM"
wait "$E2E_VANTREL" || e2e_fail "the terminal ended with status $?"
echo "PASS $mode"
