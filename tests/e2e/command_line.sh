#!/usr/bin/env bash
# The command line in the real window: arguments without effect are named on
# standard error and the window starts offline as without them; "/N host"
# without its port opens the connect dialog on its network side with the
# entry as typed, so typing ":port" and Enter connects to the BASIC host.
#   command_line.sh SOURCE_DIR VANTREL
set -euo pipefail
E2E_SOURCE=$1
E2E_APP=$2
source "$E2E_SOURCE/tests/e2e/lib.sh"

e2e_start_x
port=$(e2e_free_port) || e2e_fail "no free port"
e2e_start_tcp_host "$port" bwbasic

stop_vantrel() {
  kill "$E2E_VANTREL"
  e2e_wait 20 bash -c "! kill -0 $E2E_VANTREL 2>/dev/null" || e2e_fail "vantrel did not stop"
}

# Each ignored argument on a line of its own; offline, the caption plain.
for args in "--bogus" "/X" "/S" "/S ttyS0:12345x" "/E /S $E2E_WORK/none"; do
  # shellcheck disable=SC2086
  e2e_start_vantrel $args
  sleep 1
  want=""
  for a in $args; do want+="vantrel: ignored: $a"$'\n'; done
  got=$(grep '^vantrel: ' "$E2E_WORK/vantrel.log" || true)
  [ "$got"$'\n' = "$want" ] || e2e_fail "'$args': stderr says '$got', not '$want'"
  case "$(e2e_caption)" in Vantrel*) ;; *) false ;; esac || e2e_fail "'$args': the caption is '$(e2e_caption)'"
  [ -z "$(e2e_other_windows)" ] || e2e_fail "'$args' opened a window"
  stop_vantrel
  echo "ok: $args"
done

# No port: the dialog on its network side, the entry to be completed.
e2e_start_vantrel /N 127.0.0.1
e2e_wait 20 e2e_window_named "CONNECT . . ." || e2e_fail "no connect dialog"
dialog=$(e2e_window_named "CONNECT . . .")
! grep -q '^vantrel: ' "$E2E_WORK/vantrel.log" || e2e_fail "/N host was named as ignored"
xdotool windowfocus --sync "$dialog"
xdotool mousemove --window "$dialog" 100 70
sleep 0.3
xdotool type --delay 30 ":$port"
xdotool key Return
e2e_wait 20 sh -c "xdotool getwindowname $E2E_WINDOW | grep -q '^127.0.0.1:$port '" ||
  e2e_fail "not connected to 127.0.0.1:$port: $(e2e_caption)"
echo "PASS command line"
