#!/usr/bin/env bash
# The Linux terminals' copy and paste habits in the real window, on a
# pseudo terminal pair whose far end this test holds: Ctrl+Shift+V and
# Shift+Insert paste the clipboard, the middle button the primary selection
# (set with xclip), each as the paced paste; Ctrl+Shift+C opens select and
# copy, whose Ctrl+C copies the history above the screen too. None of these
# keys sends anything itself. A clipboard beyond 16 MiB is cut with a box.
#   copy_paste.sh SOURCE_DIR VANTREL
set -euo pipefail
E2E_SOURCE=$1
E2E_APP=$2
source "$E2E_SOURCE/tests/e2e/lib.sh"

e2e_start_on_pty_pair
e2e_keyboard_ready

hex() { printf %s "$1" | od -An -tx1 -v | tr -d ' \n'; }
# A selection served by xclip in the foreground, so that its pid is ours
# to stop; a new one replaces the old.
serve() {
  local selection=$1 text=$2 var=XCLIP_${1^^}
  [ -n "${!var:-}" ] && kill "${!var}" 2>/dev/null || true
  printf '%s' "$text" | xclip -quiet -selection "$selection" -i 2>/dev/null &
  E2E_PIDS+=($!)
  printf -v "$var" %s $!
  e2e_wait 10 sh -c "xclip -selection $selection -o | grep -qF -- '${text%%$'\n'*}'" || e2e_fail "xclip does not serve $selection"
}
# Runs the xdotool commands of $2; the far end must then receive exactly
# the bytes $3 (hex) and, after the sentinel z, nothing more.
failures=0
expect() {
  local name=$1 actions=$2 want=$3 mark
  mark=$(e2e_far_size)
  eval "$actions"
  e2e_wait 15 far_hex_ends "$mark" "$want" || true
  sleep 0.4
  e2e_check_sent "$name" "$mark" "$want"
}

# Clipboard paste, line ends as CR; the modifiers held over the key's press
# and release, as hands do.
serve clipboard $'10 PRINT 1\n20 END   \n'
pasted=$(hex $'10 PRINT 1\r20 END\r')
expect "ctrl+shift+v" "xdotool keydown ctrl keydown shift key v keyup shift keyup ctrl" "$pasted"
expect "shift+Insert" "xdotool keydown shift key Insert keyup shift" "$pasted"
# They act at the press: the modifiers let go before the key (as xdotool
# key, remote desktops and many typists do) paste the same.
expect "ctrl+shift+v, modifiers first" "xdotool keydown ctrl keydown shift keydown v keyup ctrl keyup shift keyup v" "$pasted"
expect "ctrl+shift+v, xdotool key" "xdotool key ctrl+shift+v" "$pasted"
expect "shift+Insert, shift first" "xdotool keydown shift keydown Insert keyup shift keyup Insert" "$pasted"
# The keypad's Insert (Num Lock off) is the same key.
expect "shift+KP_Insert" "xdotool keydown shift key KP_Insert keyup shift" "$pasted"
# Plain Insert and Ctrl+V are still the board's.
expect "Insert" "xdotool key Insert" 1b5b327e
expect "ctrl+v" "xdotool keydown ctrl key v keyup ctrl" 16

# The middle button pastes the primary selection, the clipboard stays.
serve primary $'30 GOTO 10\n'
x=$(e2e_cell_x 20) y=$(e2e_cell_y 10)
expect "middle button" "xdotool mousemove --window $E2E_WINDOW $x $y click 2" "$(hex $'30 GOTO 10\r')"
# With mouse reporting on, the click is the host's: no paste, and (as only
# the left button is reported) no report.
e2e_host_says '\033[?1000h'
expect "middle button, mouse mode" "xdotool mousemove --window $E2E_WINDOW $x $y click 2" ""
e2e_host_says '\033[?1000l'

# Ctrl+Shift+C opens select and copy: q then goes to the view, Esc closes
# it; neither reaches the board, nor does 03.
expect "ctrl+shift+c" "xdotool keydown ctrl keydown shift key c keyup shift keyup ctrl; sleep 0.5; xdotool key q Escape; sleep 0.5" ""
# In either order of letting go; the view is open then, so the wheel over
# it scrolls the view and sends no cursor keys.
wheel="xdotool mousemove --window $E2E_WINDOW $x $y click 4 click 4 click 5; sleep 0.3"
expect "ctrl+shift+c, modifiers first, wheel" \
  "xdotool keydown ctrl keydown shift keydown c keyup shift keyup ctrl keyup c; sleep 0.5; $wheel; xdotool key Escape; sleep 0.5" ""
expect "ctrl+shift+c, xdotool key, wheel" "xdotool key ctrl+shift+c; sleep 0.5; $wheel; xdotool key Escape; sleep 0.5" ""
# The live screen's wheel is still the board's.
expect "wheel on the screen" "$wheel" 1b5b411b5b411b5b42

# History: 60 numbered lines scroll the first 37 off the screen; the view's
# Ctrl+A, Ctrl+C copies them and the screen in one text.
lines=""
for i in $(seq 1 60); do lines+="history line $i\r\n"; done
e2e_host_says "\033[2J\033[H$lines"
xdotool keydown ctrl keydown shift key c keyup shift keyup ctrl
sleep 0.5
xdotool keydown ctrl key a key c keyup ctrl
sleep 0.3
copied=$(xclip -selection clipboard -o)
xdotool key Escape
sleep 0.3
for i in 1 2 37 38 60; do
  grep -qx "history line $i" <<<"$copied" || { echo "FAIL copy: no line $i in $(head -c 300 <<<"$copied")" >&2; failures=$((failures + 1)); }
done
[ "$(grep -c '^history line' <<<"$copied")" = 60 ] || { echo "FAIL copy: not 60 lines" >&2; failures=$((failures + 1)); }
# A font change (the screen font, online the fourth item; entry 2) clears
# the screen, not the history: the view still copies the 37 lines.
e2e_menu Down Down Down Down Right Down Return
e2e_wait 10 sh -c "xdotool getwindowgeometry $E2E_WINDOW | grep -q 'Geometry: 644x356'" || e2e_fail "entry 2 not chosen"
xdotool keydown ctrl keydown shift key c keyup shift keyup ctrl
sleep 0.5
xdotool keydown ctrl key a key c keyup ctrl
sleep 0.3
copied=$(xclip -selection clipboard -o)
xdotool key Escape
sleep 0.3
for i in 1 37; do
  grep -qx "history line $i" <<<"$copied" || { echo "FAIL font change: no line $i in $(head -c 300 <<<"$copied")" >&2; failures=$((failures + 1)); }
done
[ "$(grep -c '^history line' <<<"$copied")" = 37 ] || { echo "FAIL font change: not the 37 lines of the history" >&2; failures=$((failures + 1)); }
# The view closed again: keys reach the board.
expect "after the view" "xdotool key y" 79

# A clipboard of 17 MiB: the paste is bounded as a file's, a box says how
# much of it goes, and the lines that fit are pasted (cancelled here with
# Alt+Z after the first).
big="$E2E_WORK/big.txt"
yes '10 PRINT 1' | head -c $((17 * 1024 * 1024)) >"$big" || true  # yes ends on SIGPIPE
[ -n "${XCLIP_CLIPBOARD:-}" ] && kill "$XCLIP_CLIPBOARD" 2>/dev/null || true
xclip -quiet -selection clipboard -i "$big" 2>/dev/null &
E2E_PIDS+=($!)
e2e_wait 10 sh -c "xclip -selection clipboard -o | head -c 10 | grep -qx '10 PRINT 1'" || e2e_fail "xclip does not serve 17 MiB"
mark=$(e2e_far_size)
xdotool keydown shift key Insert keyup shift
e2e_answer_box "Warning"
e2e_wait 15 sh -c "[ \$(stat -c %s '$E2E_WORK/far.bin') -ge $((mark + 11)) ]" || true
e2e_hotkey alt z
sent=$(e2e_far_hex "$mark")
[ "${sent:0:22}" = "$(hex $'10 PRINT 1\r')" ] || { echo "FAIL bounded paste: sent ${sent:0:80}" >&2; failures=$((failures + 1)); }

[ $failures -eq 0 ] || e2e_fail "$failures cases failed"
echo "PASS copy and paste"
