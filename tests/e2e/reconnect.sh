#!/usr/bin/env bash
# The real window with "reconnect automatically" stored on: /S to a board
# that is plugged in 2 s later connects; unplugging (socat stopped, its links
# gone) gives no box and a "waiting for" caption; re-plugging on the same
# path brings the link back; DISCONNECT while waiting stops the wait. With
# the choice off, the error boxes come instead.
#   reconnect.sh SOURCE_DIR VANTREL
set -euo pipefail
E2E_SOURCE=$1
E2E_APP=$2
source "$E2E_SOURCE/tests/e2e/lib.sh"

build="(build: 4-sept-2019)      *** TEST VERSION ***"
device="$E2E_WORK/ttyBoard"
far="$E2E_WORK/far"
board=()

plug() {
  e2e_start_pty_pair "$device" "$far"
  board=("${E2E_PAIR[@]}")  # what unplugging stops
}
unplug() {
  kill "${board[@]}" 2>/dev/null || true
  wait "${board[@]}" 2>/dev/null || true
  e2e_wait 10 test ! -e "$device" || e2e_fail "the link stayed after unplugging"
}
no_box() { [ -z "$(e2e_other_windows)" ]; }

mkdir -p "$E2E_WORK/config/Osmwick"
printf 'AutoReconnect=i:1\n' >"$E2E_WORK/config/Osmwick/Vantrel.settings"
e2e_start_x
e2e_start_vantrel /S "$device:115200"
e2e_wait 10 caption_is "waiting for $device:115200   Vantrel   $build" || e2e_fail "not waiting: $(e2e_caption)"
sleep 2
no_box || e2e_fail "a box while waiting for the device"
plug
e2e_wait 5 caption_is "$device:115200   Vantrel   $build" || e2e_fail "did not connect when plugged in: $(e2e_caption)"
grep -qx "CommPort=s:$device:115200" "$E2E_WORK/config/Osmwick/Vantrel.settings" || e2e_fail "the entry was not remembered"
e2e_host_says 'first board\r\n'

for cycle in 1 2 3; do
  unplug
  e2e_wait 5 caption_is "waiting for $device:115200   Vantrel   $build" || e2e_fail "cycle $cycle: not waiting: $(e2e_caption)"
  sleep 0.5
  no_box || e2e_fail "cycle $cycle: a box after unplugging"
  plug
  e2e_wait 5 caption_is "$device:115200   Vantrel   $build" || e2e_fail "cycle $cycle: not back: $(e2e_caption)"
  e2e_host_says "cycle $cycle\\r\\n"
done

# DISCONNECT (the second item while waiting, after CONNECT) ends the wait.
unplug
e2e_wait 5 caption_is "waiting for $device:115200   Vantrel   $build" || e2e_fail "not waiting: $(e2e_caption)"
e2e_menu Down Down Return
e2e_wait 5 caption_is "Vantrel   $build" || e2e_fail "DISCONNECT did not end the wait: $(e2e_caption)"
plug
sleep 1
caption_is "Vantrel   $build" || e2e_fail "connected after DISCONNECT: $(e2e_caption)"
no_box || e2e_fail "a box after DISCONNECT"
stop_vantrel() {
  kill -TERM "$E2E_VANTREL"
  e2e_wait 20 bash -c "! kill -0 $E2E_VANTREL" || e2e_fail "the terminal did not end on SIGTERM"
}
stop_vantrel

# With the choice off: unplugging gives the error box as ever, and /S to a
# device that is not there says so in one.
printf 'AutoReconnect=i:0\n' >"$E2E_WORK/config/Osmwick/Vantrel.settings"
e2e_start_vantrel /S "$device:115200"
e2e_wait 10 caption_is "$device:115200   Vantrel   $build" || e2e_fail "choice off: no link: $(e2e_caption)"
unplug
e2e_answer_box "Error"
e2e_wait 5 caption_is "Vantrel   $build" || e2e_fail "choice off: still online: $(e2e_caption)"
plug
sleep 1
caption_is "Vantrel   $build" || e2e_fail "choice off: reconnected: $(e2e_caption)"
stop_vantrel
e2e_start_vantrel /S "$E2E_WORK/ttyNone:9600"
e2e_answer_box "Error"
caption_is "Vantrel   $build" || e2e_fail "choice off: /S to a missing device: $(e2e_caption)"
stop_vantrel
echo PASS
