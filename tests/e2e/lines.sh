#!/usr/bin/env bash
# Line settings, modem lines and the plain log's time stamps in the real
# window, on a pseudo terminal pair whose far end the test holds. One row
# per setting:
#   rxends      the stored "LF also returns": a board's LF-only lines drawn
#               as the render tool draws them with CR LF, and the extended
#               log replayed by the render tool without being told
#   crfeeds     the stored "CR also feeds": CR-only lines drawn as with CR LF
#   enter       "Enter sends CR LF": the far end gets CR LF for Enter
#   echo        local echo: typed text drawn while the host echoes nothing
#   framing     /S port:baud:8N2:xonxoff: the device's termios as set; a
#               framing the pty refuses (7E1) gives the box, not a silent 8N1
#   xonxoff     XOFF from the board holds typed keys back until XON
#   reconfigure "line settings" changes the open port's speed and stop bits
#               without closing it; the caption follows
#   modem       the lamps: DTR and RTS as Alt+1..4 set them, the inputs
#               unknown on a pty; the status row's note
#   stamps      "time stamps in the log": each plain log line starts with
#               [HH:MM:SS.mmm]
#   lines.sh ROW SOURCE_DIR VANTREL VANTREL_RENDER
set -euo pipefail
row=$1
E2E_SOURCE=$2
E2E_APP=$3
render=$4
source "$E2E_SOURCE/tests/e2e/lib.sh"

dev="$E2E_WORK/ttyV"
far="$E2E_WORK/far"

# Stored settings for the window before it starts: "Name=i:1" lines.
seed() {
  mkdir -p "$E2E_WORK/config/Osmwick"
  printf '%s\n' "$@" >"$E2E_WORK/config/Osmwick/Vantrel.settings"
}

# The pair, then the window on /S $dev with the entry's rest $1 (":115200").
start() {
  e2e_start_x
  e2e_start_pty_pair "$dev" "$far"
  e2e_start_vantrel /S "$dev$1"
}
connected() { xdotool getwindowname "$E2E_WINDOW" | grep -q "^$dev:$1 "; }
wait_connected() { e2e_wait 20 connected "$1" || e2e_fail "not connected at $1: $(e2e_caption)"; }

# The window's screen against the render tool's picture of the bytes in $1.
same_as_render() {
  local shot="$E2E_WORK/window.png"
  sleep 0.5
  import -window "$E2E_WINDOW" "$shot"
  QT_QPA_PLATFORM=offscreen "$render" --font 4 --no-trace --png "$E2E_WORK/expected.png" \
    --json "$E2E_WORK/state.json" "$1" || e2e_fail "vantrel-render failed"
  e2e_same_screen "$shot" "$E2E_WORK/expected.png" "$E2E_WORK/state.json" "$2"
}

stty_has() { stty -F "$dev" -a | tr ' ' '\n' | grep -qx -- "$1"; }

case "$row" in
rxends)
  seed "SerialLineEnds=i:1" "FontIndex=i:4"
  start ":115200"
  wait_connected 115200
  e2e_keyboard_ready
  e2e_extended_log_to "$E2E_WORK/session.log"
  # A board that ends its lines with LF alone; enough text for the picture.
  text='\033[2J\033[Hfirst\nsecond\n  third\n'
  for i in 1 2 3 4 5 6 7 8; do text="$text$i THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG $i\n"; done
  e2e_host_says "${text}end"
  printf "${text//\\n/\\r\\n}end" >"$E2E_WORK/expected.bin"
  same_as_render "$E2E_WORK/expected.bin" "CR LF line ends"
  # Stop logging (Alt+L); the log redraws the same screen.
  e2e_hotkey alt l
  sleep 0.3
  grep -q "^99h 03m 00s 0001ms   0 bytes" "$E2E_WORK/session.log" || e2e_fail "no line-end setting in the log"
  QT_QPA_PLATFORM=offscreen "$render" --log "$E2E_WORK/session.log" --text "$E2E_WORK/replay.txt" ||
    e2e_fail "the log does not replay"
  sed -n 3p "$E2E_WORK/replay.txt" | grep -q '^  third  ' || e2e_fail "replay: $(sed -n 1,4p "$E2E_WORK/replay.txt")"
  ;;
crfeeds)
  # A board that ends its lines with CR alone, drawn as with CR LF.
  seed "SerialLineEnds=i:2" "FontIndex=i:4"
  start ":115200"
  wait_connected 115200
  e2e_keyboard_ready
  text='\033[2J\033[H'
  for i in 1 2 3 4 5 6 7 8; do text="${text}LINE $i ENDS WITH A CARRIAGE RETURN AND NOTHING ELSE\r"; done
  e2e_host_says "${text}end"
  printf "${text//\\r/\\r\\n}end" >"$E2E_WORK/expected.bin"
  same_as_render "$E2E_WORK/expected.bin" "CR LF line ends"
  ;;
enter)
  seed "SerialEnter=i:2"
  start ":115200"
  wait_connected 115200
  e2e_keyboard_ready
  failures=0
  mark=$(e2e_far_size)
  xdotool key a Return
  e2e_check_sent "Enter sends CR LF" "$mark" 610d0a
  mark=$(e2e_far_size)
  xdotool key alt+Return
  e2e_check_sent "Alt+Enter still CR LF" "$mark" 0d0a
  [ "$failures" = 0 ] || e2e_fail "$failures keys sent wrongly"
  ;;
echo)
  seed "SerialEcho=i:1" "FontIndex=i:4"
  start ":115200"
  wait_connected 115200
  e2e_keyboard_ready   # its z keys are echoed too
  typed='PRINT "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG AND THE BOARD ECHOES NOTHING AT ALL 0123456789"'
  xdotool key Return
  xdotool type --delay 15 "$typed"
  e2e_wait 20 sh -c "tail -c 12 $E2E_WORK/far.bin | grep -q '0123456789\"'" || e2e_fail "typed text not sent"
  zs=$(($(e2e_far_size) - ${#typed} - 1))
  { head -c "$zs" /dev/zero | tr '\0' z; printf '\r\n%s' "$typed"; } >"$E2E_WORK/expected.bin"
  same_as_render "$E2E_WORK/expected.bin" "the echoed keys"
  ;;
framing)
  start ":57600:8N2:xonxoff"
  wait_connected 57600
  stty_has cstopb || e2e_fail "no 2 stop bits: $(stty -F "$dev" -a)"
  stty_has ixon || e2e_fail "no XON/XOFF"
  stty_has ixoff || e2e_fail "no XON/XOFF input side"
  stty_has -crtscts || e2e_fail "RTS/CTS on"
  stty -F "$dev" -a | grep -q 'speed 57600 baud' || e2e_fail "not 57600 baud"
  grep -q '^SerialFraming=s:8N2$' "$E2E_WORK/config/Osmwick/Vantrel.settings" || e2e_fail "framing not stored"
  grep -q '^CommPort=s:'"$dev"':57600$' "$E2E_WORK/config/Osmwick/Vantrel.settings" || e2e_fail "CommPort changed shape"
  # 7E1 and RTS/CTS on a second pair: the pty either runs it or refuses it
  # with the box; never a silent 8N1.
  dev="$E2E_WORK/ttyW"
  e2e_start_pty_pair "$dev" "$E2E_WORK/farW"
  e2e_start_vantrel /S "$dev:115200:7E1:rtscts"
  if e2e_wait 10 connected 115200; then
    stty_has cs7 && stty_has parenb && stty_has crtscts || e2e_fail "7E1 rtscts not on the device"
  else
    e2e_wait 10 e2e_window_named "Warning" || e2e_fail "neither connected nor a box: $(e2e_caption)"
    echo "this kernel's pty refuses 7E1: the box was shown"
  fi
  ;;
xonxoff)
  start ":115200::xonxoff"
  wait_connected 115200
  e2e_keyboard_ready
  printf '\023' >"$far"
  sleep 0.3
  mark=$(e2e_far_size)
  xdotool type --delay 30 'held'
  sleep 1
  [ "$(e2e_far_size)" = "$mark" ] || e2e_fail "sent while held by XOFF: $(e2e_far_hex "$mark")"
  printf '\021' >"$far"
  e2e_wait 10 far_hex_ends "$mark" 68656c64 || e2e_fail "not sent after XON: $(e2e_far_hex "$mark")"
  ;;
reconfigure)
  start ":115200"
  wait_connected 115200
  e2e_keyboard_ready
  # line settings: the thirteenth item online. In its box OK has the focus;
  # the baud list is two tabs on (six up from 115200 is 9600), the stop
  # bits six more, then the flow list and OK.
  e2e_menu $(printf 'Down %.0s' $(seq 13)) Return
  e2e_wait 10 e2e_window_named "line settings" || e2e_fail "no line settings box"
  box=$(e2e_window_named "line settings")
  xdotool windowfocus --sync "$box"
  xdotool key --delay 80 Tab Tab Up Up Up Up Up Up Tab Tab Tab Tab Tab Tab 2 Tab Tab space
  e2e_wait 10 connected 9600 || e2e_fail "the caption did not follow: $(e2e_caption)"
  stty -F "$dev" -a | grep -q 'speed 9600 baud' || e2e_fail "not 9600 baud: $(stty -F "$dev" -a | head -1)"
  stty_has cstopb || e2e_fail "no 2 stop bits"
  # The port stayed open: typed keys still arrive, the far end's reader never saw a hang-up.
  mark=$(e2e_far_size)
  xdotool key x
  e2e_wait 10 far_hex_ends "$mark" 78 || e2e_fail "the link did not stay up"
  grep -q '^CommPort=s:'"$dev"':9600$' "$E2E_WORK/config/Osmwick/Vantrel.settings" || e2e_fail "new baud not stored"
  ;;
modem)
  start ":115200"
  wait_connected 115200
  e2e_keyboard_ready
  # The lamps sit in the status row before the pointer's cell: DTR at
  # (563, 1), RTS 4 pixels right, CTS 8 (an outline: unknown on a pty).
  pixel() {
    import -window "$E2E_WINDOW" "$E2E_WORK/row.png"
    convert "$E2E_WORK/row.png" -format "%[hex:p{$1,$2}]" info: | cut -c1-6
  }
  lamp_is() { [ "$(pixel "$1" "$2")" = "$3" ]; }
  e2e_wait 5 lamp_is 564 3 404040 || e2e_fail "DTR lamp not off: $(pixel 564 3)"
  [ "$(pixel 572 4)" != 00FF00 ] || e2e_fail "CTS lamp lit"
  [ "$(pixel 572 4)" != 404040 ] || e2e_fail "CTS shown as off, not unknown"
  e2e_hotkey alt 1
  e2e_wait 5 lamp_is 564 3 00FF00 || e2e_fail "DTR lamp not lit after Alt+1: $(pixel 564 3)"
  e2e_hotkey alt 3
  e2e_wait 5 lamp_is 568 3 00FF00 || e2e_fail "RTS lamp not lit after Alt+3: $(pixel 568 3)"
  e2e_hotkey alt 2
  e2e_wait 5 lamp_is 564 3 404040 || e2e_fail "DTR lamp still lit after Alt+2: $(pixel 564 3)"
  ;;
stamps)
  start ":115200"
  wait_connected 115200
  e2e_keyboard_ready
  # "time stamps in the log" is the fourteenth item online, then LOG to file.
  e2e_menu $(printf 'Down %.0s' $(seq 14)) Return
  e2e_menu Down Down Return
  e2e_wait 10 e2e_window_named "Save As" || e2e_fail "no save dialog for the log"
  xdotool windowfocus --sync "$(e2e_window_named "Save As")"
  xdotool type --delay 20 "$E2E_WORK/plain.log"
  xdotool key Return
  e2e_wait 10 test -e "$E2E_WORK/plain.log" || e2e_fail "the log was not created"
  xdotool windowfocus --sync "$E2E_WINDOW"
  e2e_host_says 'one\r\n'
  sleep 0.3
  e2e_host_says 'two\r\n'
  e2e_hotkey alt l
  sleep 0.3
  grep -q '^LogTimeStamps=i:1$' "$E2E_WORK/config/Osmwick/Vantrel.settings" || e2e_fail "the choice is not stored"
  lines=$(grep -cE $'^\\[[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}\\] (one|two)\r$' "$E2E_WORK/plain.log" || true)
  [ "$lines" = 2 ] || e2e_fail "stamped lines: $(od -c "$E2E_WORK/plain.log" | head)"
  ;;
*) e2e_fail "no row $row" ;;
esac
echo "PASS lines $row"
