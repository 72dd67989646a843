#!/usr/bin/env bash
# The real window on a pseudo terminal pair (/S) whose far end this test
# holds: every key of the translation tables, typed with xdotool, must
# reach the far end byte for byte; then the host switches mouse reporting
# on (VT200, VT200 + SGR, VT200 + URXVT) and clicks with modifiers must be
# reported at the clicked cell, press and release.
#   keys_mouse.sh SOURCE_DIR VANTREL
set -euo pipefail
E2E_SOURCE=$1
E2E_APP=$2
source "$E2E_SOURCE/tests/e2e/lib.sh"

e2e_start_on_pty_pair
e2e_keyboard_ready

failures=0
# Runs the xdotool commands of $2, then types the sentinel z (7a); the bytes
# sent in between must be $3 (hex), exactly: nothing missing, nothing extra.
check() {
  local name=$1 actions=$2 want=$3 mark
  mark=$(e2e_far_size)
  eval "$actions"
  e2e_check_sent "$name" "$mark" "$want"
}
key() { check "key $1" "xdotool key $1" "$2"; }

# x marks the end of the tries of e2e_keyboard_ready (keys arrive in order).
xdotool key x
e2e_wait 10 far_hex_ends 0 78 || e2e_fail "keys get lost: $(e2e_far_hex 0)"

# Key-down table: modifiers do not change these keys.
declare -A down=([Prior]=1b5b357e [Next]=1b5b367e [End]=1b5b347e [Home]=1b5b317e
  [Left]=1b5b44 [Up]=1b5b41 [Right]=1b5b43 [Down]=1b5b42 [Insert]=1b5b327e [Delete]=7f)
for k in "${!down[@]}"; do
  for mod in "" shift+ ctrl+ alt+; do
    # Shift+Insert pastes the clipboard (empty here) and sends nothing itself.
    if [ "$mod$k" = shift+Insert ]; then key shift+Insert ""; else key "$mod$k" "${down[$k]}"; fi
  done
done

# Characters as the platform makes them; the control keys.
while read -r k hex; do key "$k" "$hex"; done <<'CASES'
a 61
y 79
shift+a 41
shift+y 59
1 31
0 30
shift+1 21
shift+0 29
space 20
minus 2d
shift+minus 5f
equal 3d
bracketleft 5b
backslash 5c
semicolon 3b
apostrophe 27
grave 60
shift+grave 7e
comma 2c
period 2e
slash 2f
shift+slash 3f
Return 0d
BackSpace 08
Tab 09
shift+Tab 09
Escape 1b
alt+Return 0d0a
shift+alt+Return 0d0a
alt+0 00
CASES

# Ctrl+A to Ctrl+Z: 01 to 1a.
i=1
for c in {a..z}; do
  key "ctrl+$c" "$(printf '%02x' $i)"
  i=$((i + 1))
done

# Function keys on release, plain and Shift columns; with Ctrl or Alt
# nothing. The modifier is let go after the key (xdotool's "key shift+F5"
# lets Shift go first, and the release is then a plain one).
with() { check "key $1+$2" "xdotool keydown $1 key $2 keyup $1" "$3"; }
ascii() { printf %s "$1" | od -An -tx1 | tr -d ' \n'; }
plain=(11 12 13 14 15 17 18 19 20 21 23 24)
shifted=("" "" 25 26 28 29 31 32 33 34 "" "")
for n in $(seq 1 12); do
  p=${plain[$((n - 1))]} s=${shifted[$((n - 1))]}
  key "F$n" "1b5b$(ascii "$p")7e"
  with shift "F$n" "${s:+1b5b$(ascii "$s")7e}"
  with ctrl "F$n" ""
  with alt "F$n" ""
done
# A held editing key repeats with the platform's auto-repeat (sent on
# key-down). A held function key sending once is left to the unit tests:
# on a loaded machine Qt's xcb plugin may take an auto-repeat release for
# a real one.
mark=$(e2e_far_size)
xdotool keydown Next; sleep 1.2; xdotool keyup Next key z
e2e_wait 10 far_hex_ends "$mark" 7a || e2e_fail "no sentinel after Page Down held"
e2e_far_hex "$mark" | grep -qE '^(1b5b367e){2,}7a$' || {
  echo "FAIL Page Down held: sent $(e2e_far_hex "$mark")" >&2
  failures=$((failures + 1))
}

# Mouse reports. The cursor stands away from the clicked cells (a click on
# the cursor mark reports the cursor's cell, the same cell anyway).
e2e_host_says '\033[12;40H'
hex() { printf %s "$1" | od -An -tx1 -v | tr -d ' \n'; }
# click NAME MODIFIER COL ROW PRESS RELEASE: the modifier held around a left click.
click() {
  local name=$1 mod=${2#-} x y
  x=$(e2e_cell_x "$3") y=$(e2e_cell_y "$4")
  local actions="xdotool mousemove --window $E2E_WINDOW $x $y"
  if [ -n "$mod" ]; then actions+="; xdotool keydown $mod mousedown 1 mouseup 1 keyup $mod"
  else actions+="; xdotool mousedown 1 mouseup 1"; fi
  check "mouse $name" "$actions" "$5$6"
}

# Mode 0: clicks send nothing, the wheel sends the cursor keys.
click "off" "" 5 5 "" ""
check "wheel up" "xdotool click 4" 1b5b41
check "wheel down" "xdotool click 5" 1b5b42

e2e_host_says '\033[?1000h'   # MouseMode 16
# The cell size read from the window's size: a click in the middle of a
# known cell must come back as that cell.
click "VT200 calibration 33,7" "" 33 7 "1b5b4d204127" "1b5b4d234127"
while read -r name mod col row press release; do
  click "VT200 $name" "$mod" "$col" "$row" "$press" "$release"
done <<'CASES'
plain-1,1 - 1 1 1b5b4d202121 1b5b4d232121
shift-80,24 shift 80 24 1b5b4d247038 1b5b4d277038
ctrl-10,5 ctrl 10 5 1b5b4d302a25 1b5b4d332a25
alt-2,3 alt 2 3 1b5b4d282223 1b5b4d2b2223
CASES
check "VT200 middle button" "xdotool mousemove --window $E2E_WINDOW $(e2e_cell_x 5) $(e2e_cell_y 5) click 2" ""
# A release away from the screen (over the status row) is not reported.
check "VT200 release off screen" \
  "xdotool mousemove --window $E2E_WINDOW $(e2e_cell_x 4) $(e2e_cell_y 1) mousedown 1 mousemove --window $E2E_WINDOW $(e2e_cell_x 4) 5 mouseup 1" \
  1b5b4d202421

e2e_host_says '\033[?1006h'   # MouseMode 272
while read -r name mod col row press release; do
  click "SGR $name" "$mod" "$col" "$row" "1b$(hex "$press")" "1b$(hex "$release")"
done <<'CASES'
plain-1,1 - 1 1 [<0;1;1M [<0;1;1m
ctrl-80,24 ctrl 80 24 [<16;80;24M [<16;80;24m
shift-10,5 shift 10 5 [<4;10;5M [<4;10;5m
alt-41,13 alt 41 13 [<8;41;13M [<8;41;13m
CASES

e2e_host_says '\033[?1006l\033[?1015h'   # MouseMode 4112
while read -r name mod col row press release; do
  click "URXVT $name" "$mod" "$col" "$row" "1b$(hex "$press")" "1b$(hex "$release")"
done <<'CASES'
plain-1,1 - 1 1 [32;1;1M [35;1;1M
shift-10,5 shift 10 5 [36;10;5M [39;10;5M
ctrl-80,24 ctrl 80 24 [48;80;24M [51;80;24M
alt-7,20 alt 7 20 [40;7;20M [43;7;20M
CASES

# Reporting off again: clicks send nothing.
e2e_host_says '\033[?1015l\033[?1000l'
click "off again" "" 5 5 "" ""

kill -0 "$E2E_VANTREL" || e2e_fail "the terminal ended"
[ "$failures" = 0 ] || e2e_fail "$failures cases failed"
echo PASS
