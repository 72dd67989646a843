#!/usr/bin/env bash
# A 200-line program pasted from a file into the demo BASIC host through
# the popup menu and the open dialog, over a pseudo terminal (/S at 115200)
# or loopback TCP (/N); then LIST, typed, must print every line as it was
# in the file (bwBASIC lists "10 PRINT ..." as "     10: PRINT ...").
#   paste.sh network|serial SOURCE_DIR VANTREL
set -euo pipefail
mode=$1
E2E_SOURCE=$2
E2E_APP=$3
source "$E2E_SOURCE/tests/e2e/lib.sh"

e2e_start_x
e2e_start_basic_link "$mode"
name=$E2E_LINK_NAME
e2e_wait 20 sh -c "xdotool getwindowname $E2E_WINDOW | grep -qF '$name   '" || e2e_fail "not connected: $(e2e_caption)"
e2e_wait 30 received_has 'bwBASIC:' || e2e_fail "no BASIC prompt: $(e2e_received | tail -c 300)"

program="$E2E_WORK/program.bas"
e2e_write_program "$program"
e2e_paste_file "$program"

# While the paste runs, typed keys go nowhere.
e2e_wait 60 sent_has "$(sed -n 10p "$program")" || e2e_fail "the paste does not start: $(e2e_sent | tail -c 300)"
xdotool type --delay 20 QZQ
xdotool key Up Return
last=$(tail -n 1 "$program")
sent_has "$last" && echo "note: the paste had ended before the keys were typed" >&2
e2e_wait 240 sent_has "$last" || e2e_fail "the paste did not end: $(e2e_sent | tail -c 300)"
# Q and Z are in no line of the program.
! e2e_sent | grep -q '[QZ]' || e2e_fail "keys typed during the paste reached the host"
! sent_has '.[A' || e2e_fail "a cursor key during the paste reached the host"
e2e_wait_quiet 2 120 || e2e_fail "the host does not settle after the paste"

xdotool type --delay 30 LIST
xdotool key Return
e2e_wait 60 received_has "2000: PRINT" || e2e_fail "no listing: $(e2e_received | tail -c 300)"
e2e_wait_quiet 2 60 || e2e_fail "the listing does not end"

# The listed lines ("  NNNN: " starts them; the pasted lines echo without
# the colon), back in the file's form.
e2e_received_text | sed -nE 's/^ *([0-9]+): (.*)$/\1 \2/p' >"$E2E_WORK/listed.bas"
if ! diff "$program" "$E2E_WORK/listed.bas" >"$E2E_WORK/diff.txt"; then
  head -20 "$E2E_WORK/diff.txt" >&2
  e2e_fail "the listing differs from the file: $(grep -c '^<' "$E2E_WORK/diff.txt") of 200 lines missing or changed"
fi
kill -0 "$E2E_VANTREL" || e2e_fail "the terminal ended"
echo "PASS $mode"
