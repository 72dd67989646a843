#!/usr/bin/env bash
# YMODEM each way through the popup menu and its dialogs, against a small
# board of our own over loopback TCP: a bash loop that reads a command line
# ended by CR and, for "YMODEM RECEIVE" or "YMODEM SEND names", runs lrzsz's
# rb or sb on the same connection. Every file must arrive at its exact size.
#   ymodem.sh SOURCE_DIR VANTREL
set -euo pipefail
E2E_SOURCE=$1
E2E_APP=$2
source "$E2E_SOURCE/tests/e2e/lib.sh"

board="$E2E_WORK/board"
mkdir -p "$board" "$E2E_WORK/in"
cat >"$board/board.sh" <<'EOS'
while printf 'board> '; IFS= read -r -d $'\r' line; do
  case $line in
    "YMODEM RECEIVE") rb 2>>rb.log && printf '\r\nRECEIVED\r\n' ;;
    "YMODEM SEND "*) sb ${line#YMODEM SEND } 2>>sb.log && printf '\r\nSENT\r\n' ;;
    *) printf '\r\nGOT %s\r\n' "$line" ;;
  esac
done
EOS
head -c 3001 /dev/urandom >"$board/one.bin"
printf '10 PRINT "HELLO"\r\n\032\032' >"$board/two.bas"
e2e_write_program "$E2E_WORK/prog.bas"

e2e_start_x
port=$(e2e_free_port) || e2e_fail "no free port"
(cd "$board" && exec socat -d -d -lf "$E2E_WORK/socat.log" -v \
   "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,nodelay" "EXEC:bash board.sh") 2>"$E2E_WORK/traffic.log" &
E2E_PIDS+=($!)
e2e_wait 10 grep -q "listening on" "$E2E_WORK/socat.log" || e2e_fail "the board did not listen"
e2e_start_vantrel /N "127.0.0.1:$port"
e2e_wait 30 received_has 'board> ' || e2e_fail "no board prompt"

menu_from_end() {
  local before
  before=$(e2e_windows)
  xdotool mousemove --window "$E2E_WINDOW" 300 200 click 3
  e2e_wait 20 new_window_shown "$before" || e2e_fail "no popup menu"
  xdotool key --delay 50 $(printf 'Up %.0s' $(seq 1 "$1")) Return
}
dialog_named() { xdotool search --onlyvisible --pid "$E2E_VANTREL" --name "^$1\$" | grep -vx "$E2E_WINDOW"; }
answer_dialog() {
  local dialog
  e2e_wait 30 dialog_named "$1" || e2e_fail "no dialog \"$1\""
  dialog=$(dialog_named "$1" | head -n 1)
  xdotool mousemove --window "$dialog" 300 150
  sleep 0.5
  xdotool type --delay 10 "$2"
  sleep 0.5
  xdotool key Return
  if ! e2e_wait 5 sh -c "! xdotool search --onlyvisible --pid $E2E_VANTREL --name '^$1\$' | grep -vxq $E2E_WINDOW"; then
    xdotool key Return  # a completer list took the first Return
  fi
  e2e_wait 10 sh -c "! xdotool search --onlyvisible --pid $E2E_VANTREL --name '^$1\$' | grep -vxq $E2E_WINDOW" ||
    e2e_fail "the dialog \"$1\" stays"
}
board_type() {
  xdotool mousemove --window "$E2E_WINDOW" 300 200
  xdotool windowfocus --sync "$E2E_WINDOW"
  xdotool type --delay 20 "$1"
  xdotool key Return
}

# Sending: the board's rb, then "send file (YMODEM)": the name and size go along.
board_type 'YMODEM RECEIVE'
sleep 0.5
menu_from_end 5
answer_dialog 'send file \(YMODEM\)' "$E2E_WORK/prog.bas"
e2e_wait 60 received_has 'RECEIVED' || e2e_fail "the board did not receive the file: $(tail -c 300 "$board/rb.log" 2>/dev/null)"
cmp "$board/prog.bas" "$E2E_WORK/prog.bas" || e2e_fail "the file the board received differs"

# Receiving a batch of two into a folder: exact sizes, the text's own SUBs kept.
board_type 'YMODEM SEND one.bin two.bas'
sleep 0.5
menu_from_end 4
answer_dialog 'receive files \(YMODEM\)' "$E2E_WORK/in"
e2e_wait 60 received_has 'SENT' || e2e_fail "the board did not send the files: $(tail -c 300 "$board/sb.log" 2>/dev/null)"
e2e_wait 10 test -f "$E2E_WORK/in/two.bas" || e2e_fail "no received files: $(ls "$E2E_WORK/in")"
cmp "$E2E_WORK/in/one.bin" "$board/one.bin" || e2e_fail "one.bin differs"
cmp "$E2E_WORK/in/two.bas" "$board/two.bas" || e2e_fail "two.bas differs"
[ "$(ls -A "$E2E_WORK/in" | wc -l)" = 2 ] || e2e_fail "other files in the folder: $(ls -A "$E2E_WORK/in")"

board_type HELLO
e2e_wait 20 received_has 'GOT HELLO' || e2e_fail "keys do not reach the board after the transfers"
kill -0 "$E2E_VANTREL" || e2e_fail "the terminal ended"
echo "PASS"
