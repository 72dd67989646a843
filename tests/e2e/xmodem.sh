#!/usr/bin/env bash
# A file each way with XMODEM through the popup menu and the file dialogs,
# against a small board of our own over loopback TCP: a bash loop that
# reads a command line ended by CR and, for "XMODEM RECEIVE name" or
# "XMODEM SEND name", runs lrzsz's rx or sx on the same connection.
#   xmodem.sh SOURCE_DIR VANTREL
set -euo pipefail
E2E_SOURCE=$1
E2E_APP=$2
source "$E2E_SOURCE/tests/e2e/lib.sh"

board="$E2E_WORK/board"
mkdir -p "$board"
cat >"$board/board.sh" <<'EOF'
while printf 'board> '; IFS= read -r -d $'\r' line; do
  case $line in
    "XMODEM RECEIVE "*) rx --xmodem -c "${line#XMODEM RECEIVE }" 2>>rx.log && printf '\r\nRECEIVED\r\n' ;;
    "XMODEM SEND "*) sx --xmodem -k "${line#XMODEM SEND }" 2>>sx.log && printf '\r\nSENT\r\n' ;;
    *) printf '\r\nGOT %s\r\n' "$line" ;;
  esac
done
EOF
head -c 3000 /dev/urandom >"$board/down.bin"
e2e_write_program "$E2E_WORK/prog.bas"

e2e_start_x
port=$(e2e_free_port) || e2e_fail "no free port"
(cd "$board" && exec socat -d -d -lf "$E2E_WORK/socat.log" -v \
   "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,nodelay" "EXEC:bash board.sh") 2>"$E2E_WORK/traffic.log" &
E2E_PIDS+=($!)
e2e_wait 10 grep -q "listening on" "$E2E_WORK/socat.log" || e2e_fail "the board did not listen"
e2e_start_vantrel /N "127.0.0.1:$port"
e2e_wait 30 received_has 'board> ' || e2e_fail "no board prompt"

# The protocol pads the last block with SUB to 128 bytes: the file that
# arrived is the original, then SUBs only, to a multiple of 128.
same_padded() {
  local got=$1 want=$2 n
  n=$(stat -c %s "$want")
  [ "$(head -c "$n" "$got" | sha1sum | cut -c1-40)" = "$(sha1sum <"$want" | cut -c1-40)" ] || return 1
  [ -z "$(tail -c +$((n + 1)) "$got" | tr -d '\032')" ] || return 1
  [ $(($(stat -c %s "$got") % 128)) -eq 0 ]
}

# Chooses the menu item $1 places above the version line (the last item).
menu_from_end() {
  local before
  before=$(e2e_windows)
  xdotool mousemove --window "$E2E_WINDOW" 300 200 click 3
  e2e_wait 20 new_window_shown "$before" || e2e_fail "no popup menu"
  xdotool key --delay 50 $(printf 'Up %.0s' $(seq 1 "$1")) Return
}

dialog_named() { xdotool search --onlyvisible --pid "$E2E_VANTREL" --name "^$1\$" | grep -vx "$E2E_WINDOW"; }

# Types the path $2 into the file dialog titled $1.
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
}

# Keys go to the window under the pointer (no window manager here).
board_type() {
  xdotool mousemove --window "$E2E_WINDOW" 300 200
  xdotool windowfocus --sync "$E2E_WINDOW"
  xdotool type --delay 20 "$1"
  xdotool key Return
}

# Sending: the board's receive command, then "send file (XMODEM)".
board_type 'XMODEM RECEIVE up.bas'
sleep 0.5
menu_from_end 3
answer_dialog 'send file \(XMODEM\)' "$E2E_WORK/prog.bas"
e2e_wait 60 received_has 'RECEIVED' || e2e_fail "the board did not receive the file: $(tail -c 300 "$board/rx.log" 2>/dev/null)"
same_padded "$board/up.bas" "$E2E_WORK/prog.bas" || e2e_fail "the file the board received differs"

# Receiving: the board's send command, then "receive file (XMODEM)".
board_type 'XMODEM SEND down.bin'
sleep 0.5
menu_from_end 2
answer_dialog 'receive file \(XMODEM\)' "$E2E_WORK/got.bin"
e2e_wait 60 received_has 'SENT' || e2e_fail "the board did not send the file: $(tail -c 300 "$board/sx.log" 2>/dev/null)"
e2e_wait 10 test -f "$E2E_WORK/got.bin" || e2e_fail "no received file"
same_padded "$E2E_WORK/got.bin" "$board/down.bin" || e2e_fail "the received file differs"
[ -z "$(find "$E2E_WORK" -maxdepth 1 -name 'got.bin?*')" ] || e2e_fail "a temporary file was left"

# Esc stops a transfer that runs: the board's rx hears the CANs and gives up.
head -c 8000000 /dev/urandom >"$E2E_WORK/big.bin"
board_type 'XMODEM RECEIVE big.bin'
sleep 0.5
menu_from_end 3
answer_dialog 'send file \(XMODEM\)' "$E2E_WORK/big.bin"
e2e_wait 20 test -s "$board/big.bin" || e2e_fail "the big transfer does not start"
xdotool mousemove --window "$E2E_WINDOW" 300 200
xdotool key Escape
e2e_wait 30 grep -qi cancel "$board/rx.log" || e2e_fail "the board's rx was not cancelled: $(tail -c 200 "$board/rx.log" | tr '\r' '\n' | tail -3)"

# The terminal works as before: keys reach the board again.
board_type HELLO
e2e_wait 20 received_has 'GOT HELLO' || e2e_fail "keys do not reach the board after the transfers"
kill -0 "$E2E_VANTREL" || e2e_fail "the terminal ended"
echo "PASS"
