#!/usr/bin/env bash
# The Windows program under Wine on a private X server, against bwBASIC on
# the Linux side: over loopback TCP (/N) and over a COM port that Wine maps
# to a pseudo terminal (/S). Each time the caption names the link, a typed
# RUN of a program that asks for the cursor position gets the answer, the
# entry lands in the registry key of the settings, and closing the window
# ends the program. Called by tests/windows/run.sh (inside its namespace,
# with its Wine prefix).
#   window.sh SOURCE_DIR VANTREL_EXE
set -euo pipefail
E2E_SOURCE=$1
exe=$2
source "$E2E_SOURCE/tests/e2e/lib.sh"
unset WINEQT_QPA_PLATFORM  # the real window this time
key='HKCU\Software\Osmwick\Vantrel'
build="(build: 4-sept-2019)      *** TEST VERSION ***"

e2e_start_x

# Starts the program with the arguments given and waits for its window.
start_windows_vantrel() {
  wine64 "$exe" "$@" >"$E2E_WORK/vantrel.log" 2>&1 &
  E2E_VANTREL=$!
  E2E_PIDS+=($E2E_VANTREL)
  e2e_wait 90 xdotool search --onlyvisible --name 'Vantrel   ' || e2e_fail "no window"
  E2E_WINDOW=$(xdotool search --onlyvisible --name 'Vantrel   ' | head -n 1)
}

# Closing the window (WM_CLOSE) ends the program in order.
close_windows_vantrel() {
  wine64 taskkill /im vantrel.exe >/dev/null 2>&1 || true
  e2e_wait 30 bash -c "! kill -0 $E2E_VANTREL" || e2e_fail "the program did not end when its window was closed"
}

# The session of link_session.sh: the cursor example answers with the
# position the terminal reported.
run_cursor_example() {
  e2e_wait 30 received_has 'bwBASIC:' || e2e_fail "no prompt from the host"
  xdotool windowfocus --sync "$E2E_WINDOW" 2>/dev/null || xdotool windowactivate "$E2E_WINDOW" 2>/dev/null || true
  xdotool mousemove --window "$E2E_WINDOW" 300 200
  sleep 0.5
  xdotool type --delay 30 'RUN "cursor.bas"'
  xdotool key Return
  e2e_wait 30 sent_has 'RUN "cursor.bas"' || e2e_fail "the typed line did not reach the host: $(e2e_sent)"
  e2e_wait 30 sent_has '.[12;51R' || e2e_fail "no cursor position report: $(e2e_sent)"
  e2e_wait 30 received_has 'row 12 column 51' || e2e_fail "the program did not get the report: $(e2e_received | tail -c 300)"
}

wine64 reg delete "$key" /f >/dev/null 2>&1 || true

# Network.
port=$(e2e_free_port) || e2e_fail "no free port"
e2e_start_tcp_host "$port" bwbasic
start_windows_vantrel /N "127.0.0.1:$port"
e2e_wait 30 caption_is "127.0.0.1:$port   Vantrel   $build" || e2e_fail "caption: $(e2e_caption)"
run_cursor_example
e2e_wait 10 bash -c "wine64 reg query '$key' /v HostInfo | grep -q '127.0.0.1:$port'" ||
  e2e_fail "HostInfo not in the registry: $(wine64 reg query "$key" 2>&1)"
# Alt+Space is the program's hot key (DISCONNECT here), not the system menu.
windows_before=$(xdotool search --onlyvisible --name '.' 2>/dev/null | sort)
e2e_hotkey alt space
e2e_wait 20 caption_is "Vantrel   $build" || e2e_fail "still online after Alt+Space: $(e2e_caption)"
sleep 0.5
[ "$(xdotool search --onlyvisible --name '.' 2>/dev/null | sort)" = "$windows_before" ] ||
  e2e_fail "Alt+Space opened a window (the system menu?)"
close_windows_vantrel
echo "PASS network: $(wine64 reg query "$key" /v HostInfo | grep HostInfo | tr -s ' '), Alt+Space disconnected"

# Serial: COM7 is the pseudo terminal; Wine maps it when its server starts.
: >"$E2E_WORK/traffic.log"
device="$E2E_WORK/ttyBASIC"
e2e_start_pty_host "$device" bwbasic
wine64 reg add 'HKLM\Software\Wine\Ports' /v COM7 /d "$device" /f >/dev/null
wineserver -k 2>/dev/null || true
start_windows_vantrel /S COM7:115200
e2e_wait 30 caption_is "COM7:115200   Vantrel   $build" || e2e_fail "caption: $(e2e_caption)"
run_cursor_example
wine64 reg query "$key" /v CommPort | grep -q 'COM7:115200' || e2e_fail "CommPort not in the registry"
serial_entry=$(wine64 reg query "$key" /v CommPort | grep CommPort | tr -s ' ')
# Ctrl+9 clears the settings and leaves no key of the program's behind.
xdotool windowfocus --sync "$E2E_WINDOW" 2>/dev/null || true
e2e_hotkey ctrl 9
e2e_wait 10 bash -c "! wine64 reg query 'HKCU\Software\Osmwick' >/dev/null 2>&1" ||
  e2e_fail "Ctrl+9 left: $(wine64 reg query 'HKCU\Software\Osmwick' /s 2>&1 | head -5)"
close_windows_vantrel
wine64 reg delete 'HKLM\Software\Wine\Ports' /v COM7 /f >/dev/null 2>&1 || true
echo "PASS serial: $serial_entry; Ctrl+9 left no key"
