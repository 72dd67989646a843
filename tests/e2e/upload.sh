#!/usr/bin/env bash
# The paste's other ways, through the popup menu's paste submenu:
#   raw     "file as it is" with a delay after each character, on a pty pair:
#           every byte arrives unchanged (TAB, NUL, ESC, high bytes)
#   prompt  "wait for the prompt" with bwBASIC's prompt: a 200-line program
#           pasted and LISTed back whole
#   board   the same against a scripted board that tokenises each line and
#           drops what comes before its prompt
#   watch   "watch and send" with bwBASIC: three saves, each version's
#           output in turn, LIST shows the last
#   upload.sh MODE SOURCE_DIR VANTREL
set -euo pipefail
mode=$1
E2E_SOURCE=$2
E2E_APP=$3
source "$E2E_SOURCE/tests/e2e/lib.sh"

dialog_named() { xdotool search --onlyvisible --pid "$E2E_VANTREL" --name "^$1\$" | grep -vx "$E2E_WINDOW"; }
dialog_gone() { ! dialog_named "$1" >/dev/null; }
# The paste submenu's item $1 (0: from clipboard ... 8: postamble); online
# the menu starts with DISCONNECT, LOG to file, paste.
paste_item() {
  local before
  before=$(e2e_windows)
  xdotool mousemove --window "$E2E_WINDOW" 300 200 click 3
  e2e_wait 20 new_window_shown "$before" || e2e_fail "no popup menu"
  xdotool key --delay 60 Down Down Down Right $(printf 'Down %.0s' $(seq 1 "$1")) Return
}
# Types $2 into the dialog or input box titled $1 and accepts it.
answer() {
  local dialog
  e2e_wait 30 dialog_named "$1" || e2e_fail "no dialog \"$1\""
  dialog=$(dialog_named "$1" | head -n 1)
  xdotool mousemove --window "$dialog" 100 60
  xdotool windowfocus --sync "$dialog"
  sleep 0.5
  xdotool key ctrl+a
  xdotool type --delay 10 "$2"
  sleep 0.5
  xdotool key Return
  e2e_wait 5 dialog_gone "$1" || xdotool key Return  # a completer list took the first Return
  e2e_wait 10 dialog_gone "$1" || e2e_fail "the dialog \"$1\" stays"
  xdotool mousemove --window "$E2E_WINDOW" 300 200
  xdotool windowfocus --sync "$E2E_WINDOW"
}
stored() { grep -aq "$1" "$E2E_WORK/config/Osmwick/Vantrel.settings"; }
# bwBASIC's listing ("  NNNN: ..."), back in the program's form, against $1.
listing_is() {
  e2e_received_text | sed -nE 's/^ *([0-9]+): (.*)$/\1 \2/p' >"$E2E_WORK/listed.bas"
  diff "$1" "$E2E_WORK/listed.bas" >"$E2E_WORK/diff.txt"
}

case $mode in
raw)
  e2e_start_on_pty_pair
  e2e_keyboard_ready
  printf '10\tPRINT "A"\r\n\000\033[0m\377\351 END\n\001\002' >"$E2E_WORK/tok.bin"
  paste_item 5
  answer "delay after each character" 40
  e2e_wait 10 stored RawCharDelay || e2e_fail "the delay is not stored"
  mark=$(e2e_far_size)
  start=$(date +%s%N)
  paste_item 2
  answer "send file as it is" "$E2E_WORK/tok.bin"
  want=$(od -An -tx1 -v "$E2E_WORK/tok.bin" | tr -d ' \n')
  e2e_wait 30 far_hex_ends "$mark" "$want" || e2e_fail "sent $(e2e_far_hex "$mark"), want $want"
  took=$((($(date +%s%N) - start) / 1000000))
  n=$(stat -c %s "$E2E_WORK/tok.bin")
  [ "$took" -ge $((40 * (n - 1))) ] || e2e_fail "$n bytes in $took ms: the delay was not kept"
  e2e_check_sent "nothing more" "$mark" "$want"
  [ "${failures:-0}" = 0 ] || e2e_fail "extra bytes"
  ;;
prompt)
  e2e_start_x
  e2e_start_basic_link network
  e2e_wait 30 received_has 'bwBASIC:' || e2e_fail "no BASIC prompt"
  xdotool mousemove --window "$E2E_WINDOW" 300 200
  paste_item 4
  answer "wait for the prompt" "bwBASIC: "
  e2e_wait 10 stored PastePrompt || e2e_fail "the prompt is not stored"
  e2e_write_program "$E2E_WORK/program.bas"
  e2e_paste_file "$E2E_WORK/program.bas"
  e2e_wait 120 sent_has "$(tail -n 1 "$E2E_WORK/program.bas")" || e2e_fail "the paste did not end"
  e2e_wait_quiet 2 60 || e2e_fail "the host does not settle"
  xdotool type --delay 30 LIST
  xdotool key Return
  e2e_wait 60 received_has "2000: PRINT" || e2e_fail "no listing"
  e2e_wait_quiet 2 60 || e2e_fail "the listing does not end"
  listing_is "$E2E_WORK/program.bas" || e2e_fail "the listing differs: $(head -5 "$E2E_WORK/diff.txt")"
  ;;
board)
  e2e_start_x
  cat >"$E2E_WORK/board.py" <<'EOS'
# A board that takes a line at a time: echo, then at CR a quarter second of
# work during which (and before its prompt) every byte it gets is lost.
import os, select, time
os.write(1, b"> ")
line = b""
while True:
    data = os.read(0, 4096)
    if not data:
        break
    for i, c in enumerate(data):
        if c != 13:
            os.write(1, bytes([c]))
            line += bytes([c])
            continue
        os.write(1, b"\r\n")
        with open("lines.txt", "ab") as f:
            f.write(line + b"\n")
        line = b""
        time.sleep(0.25)
        while select.select([0], [], [], 0)[0]:
            if not os.read(0, 4096):
                break
        os.write(1, b"> ")
        break
EOS
  (cd "$E2E_WORK" && exec socat -v "PTY,link=$E2E_WORK/ttyB,raw,echo=0,wait-slave" "EXEC:python3 -u board.py") \
    2>"$E2E_WORK/traffic.log" &
  E2E_PIDS+=($!)
  e2e_wait 10 test -e "$E2E_WORK/ttyB" || e2e_fail "no board"
  e2e_start_vantrel /S "$E2E_WORK/ttyB:115200"
  e2e_wait 20 received_has '> ' || e2e_fail "no board prompt"
  xdotool mousemove --window "$E2E_WINDOW" 300 200
  paste_item 4
  answer "wait for the prompt" "> "
  awk 'BEGIN { for (i = 1; i <= 40; i++) printf "%d IF A>%d THEN PRINT \"LINE %d\"\n", i * 10, i, i }' >"$E2E_WORK/prog.bas"
  e2e_paste_file "$E2E_WORK/prog.bas"
  e2e_wait 120 sh -c "[ \$(wc -l <'$E2E_WORK/lines.txt') -ge 40 ]" || e2e_fail "the board got $(wc -l <"$E2E_WORK/lines.txt") lines"
  diff "$E2E_WORK/prog.bas" "$E2E_WORK/lines.txt" >"$E2E_WORK/diff.txt" ||
    e2e_fail "the board lost characters: $(head -6 "$E2E_WORK/diff.txt")"
  ;;
watch)
  e2e_start_x
  e2e_start_basic_link network
  e2e_wait 30 received_has 'bwBASIC:' || e2e_fail "no BASIC prompt"
  prog="$E2E_WORK/prog.bas"
  printf '10 PRINT "RESULT"; 1000 + 0\n' >"$prog"
  xdotool mousemove --window "$E2E_WINDOW" 300 200
  paste_item 3
  answer "watch and send" "$prog"
  e2e_wait 10 stored WatchFile || e2e_fail "the watched file is not stored"
  for n in 1 2 3; do
    sleep 1
    if [ $n = 2 ]; then
      # An editor's save by rename, with a line only this version has.
      printf '10 PRINT "RESULT"; 1000 + %d\n20 PRINT "ONLY"; 2\n' $n >"$prog.tmp"
      mv "$prog.tmp" "$prog"
    else
      printf '10 PRINT "RESULT"; 1000 + %d\n' $n >"$prog"
    fi
    e2e_wait 30 received_has "RESULT 100$n" || e2e_fail "version $n did not run: $(e2e_received | tail -c 300)"
  done
  e2e_wait_quiet 2 30 || e2e_fail "the host does not settle"
  sent_has "RESULT 1000 + 0" && e2e_fail "the file as it was when the watch began was sent"
  : >"$E2E_WORK/traffic.log"
  xdotool type --delay 30 LIST
  xdotool key Return
  e2e_wait 20 received_has "10: PRINT" || e2e_fail "no listing"
  e2e_wait_quiet 2 30 || e2e_fail "the listing does not end"
  printf '10 PRINT "RESULT"; 1000 + 3\n' >"$E2E_WORK/last.bas"
  listing_is "$E2E_WORK/last.bas" || e2e_fail "LIST does not show the last version: $(cat "$E2E_WORK/listed.bas")"
  ;;
esac
kill -0 "$E2E_VANTREL" || e2e_fail "the terminal ended"
echo "PASS $mode"
