# Shared steps of the end-to-end tests: a private X server, a real BASIC
# host behind socat (over loopback TCP or a pty pair), the real window, and
# xdotool. Every test sources this, calls e2e_start and leaves through the
# EXIT trap, which stops everything it started.
set -euo pipefail

E2E_WORK=$(mktemp -d)
E2E_PIDS=()

e2e_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleep 0.2
  for pid in "${E2E_PIDS[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  if [ "${E2E_KEEP:-}" = 1 ]; then echo "kept: $E2E_WORK" >&2; else rm -rf "$E2E_WORK"; fi
}
trap e2e_cleanup EXIT

e2e_fail() {
  echo "FAIL: $*" >&2
  [ -f "$E2E_WORK/vantrel.log" ] && sed 's/^/  vantrel: /' "$E2E_WORK/vantrel.log" | tail -20 >&2
  exit 1
}

# Waits up to $1 seconds for the command in the other arguments to succeed.
e2e_wait() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.1
  done
}

# A display of our own; Xvfb picks a free number and tells it, so tests
# running side by side never race for one. E2E_SCREEN: its size and depth.
e2e_start_x() {
  Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN:-1280x1024x24}" -nolisten tcp 3>"$E2E_WORK/display" >"$E2E_WORK/xvfb.log" 2>&1 &
  E2E_PIDS+=($!)
  e2e_wait 20 test -s "$E2E_WORK/display" || e2e_fail "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$E2E_WORK/display")"
  e2e_wait 20 xdpyinfo || e2e_fail "Xvfb does not answer"
}

# A loopback port nobody listens on, from a range of our own.
e2e_free_port() {
  local port
  for _ in $(seq 1 200); do
    port=$((20000 + RANDOM % 20000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return 0; }
  done
  return 1
}

# Board-like line discipline for bwBASIC on its pseudo terminal: echo, line
# editing with BS, CR in to LF, LF out to CR LF.
E2E_BASIC_PTY="pty,stderr,setsid,ctty,erase=8"

# The BASIC host on a loopback TCP port; socat -v logs both directions of
# the traffic to $E2E_WORK/traffic.log ("> " what the terminal sent).
# Arguments: port, then the bwbasic command line.
e2e_start_tcp_host() {
  local port=$1; shift
  mkdir -p "$E2E_WORK/host"
  cp "$E2E_SOURCE/examples/"*.bas "$E2E_WORK/host/"
  (cd "$E2E_WORK/host" && exec socat -d -d -lf "$E2E_WORK/socat.log" -v \
     "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,nodelay" "EXEC:$*,$E2E_BASIC_PTY") 2>"$E2E_WORK/traffic.log" &
  E2E_PIDS+=($!)
  # Connecting to find out would take the host's one connection.
  e2e_wait 10 grep -q "listening on" "$E2E_WORK/socat.log" || e2e_fail "host did not listen on $port"
}

# The BASIC host behind a pseudo terminal pair; the terminal's end is $1.
e2e_start_pty_host() {
  local device=$1; shift
  mkdir -p "$E2E_WORK/host"
  cp "$E2E_SOURCE/examples/"*.bas "$E2E_WORK/host/"
  (cd "$E2E_WORK/host" && exec socat -v "PTY,link=$device,raw,echo=0,wait-slave" \
     "EXEC:$*,$E2E_BASIC_PTY") 2>"$E2E_WORK/traffic.log" &
  E2E_PIDS+=($!)
  e2e_wait 10 test -e "$device" || e2e_fail "no pseudo terminal at $device"
}

# bwBASIC over loopback TCP (mode network) or behind a pty pair (serial,
# $E2E_WORK/ttyBASIC at 115200), and the window started on that link; the
# link's name as the caption shows it in $E2E_LINK_NAME.
e2e_start_basic_link() {
  if [ "$1" = network ]; then
    local port
    port=$(e2e_free_port) || e2e_fail "no free port"
    e2e_start_tcp_host "$port" bwbasic
    E2E_LINK_NAME="127.0.0.1:$port"
    e2e_start_vantrel /N "$E2E_LINK_NAME"
  else
    e2e_start_pty_host "$E2E_WORK/ttyBASIC" bwbasic
    E2E_LINK_NAME="$E2E_WORK/ttyBASIC:115200"
    e2e_start_vantrel /S "$E2E_LINK_NAME"
  fi
}

# The real window, with settings of its own; the arguments go to it. In the
# sanitizer build, libxkbcommon-x11 hands strndup strings without a final
# zero, which strict string checks take for an overflow in the system's
# library: they are off for the window.
e2e_start_vantrel() {
  mkdir -p "$E2E_WORK/config"
  local asan=${ASAN_OPTIONS:-}
  ASAN_OPTIONS=${asan//strict_string_checks=1/strict_string_checks=0} \
    XDG_CONFIG_HOME="$E2E_WORK/config" "$E2E_APP" "$@" >"$E2E_WORK/vantrel.log" 2>&1 &
  E2E_VANTREL=$!
  E2E_PIDS+=($E2E_VANTREL)
  e2e_wait 30 xdotool search --onlyvisible --pid "$E2E_VANTREL" --name '   Vantrel   |^Vantrel$' || e2e_fail "no window"
  E2E_WINDOW=$(xdotool search --onlyvisible --pid "$E2E_VANTREL" --name '   Vantrel   |^Vantrel$' | head -n 1)
}

e2e_caption() { xdotool getwindowname "$E2E_WINDOW"; }

caption_is() { [ "$(e2e_caption)" = "$1" ]; }

# socat's log with each block header on a line of its own (a block that
# does not end in a line feed runs into the next header).
e2e_blocks() {
  sed -E 's@([<>] [0-9]{4}/[0-9]{2}/[0-9]{2} [0-9:.]+ +length=)@\n\1@g' "$E2E_WORK/traffic.log"
}
# What the terminal sent (the "> " blocks), as one line.
e2e_sent() {
  e2e_blocks | awk '/^> [0-9]/ {out = 1; next} /^< [0-9]/ {out = 0; next} out {printf "%s", $0}'
}
# What the host sent.
e2e_received() {
  e2e_blocks | awk '/^< [0-9]/ {out = 1; next} /^> [0-9]/ {out = 0; next} out {printf "%s", $0}'
}
# What the host sent with its line breaks, CR left out.
e2e_received_text() {
  e2e_blocks | awk '/^< [0-9]/ {out = 1; first = 1; next} /^> [0-9]/ {out = 0; next}
    out {if (!first) printf "\n"; printf "%s", $0; first = 0} END {printf "\n"}' | sed 's/\\r//g'
}
sent_has() { e2e_sent | grep -qF -- "$1"; }
received_has() { e2e_received | grep -qF -- "$1"; }

# Opens the popup menu over the screen and chooses its first visible item.
e2e_menu_first_item() {
  xdotool windowfocus --sync "$E2E_WINDOW"
  xdotool mousemove --window "$E2E_WINDOW" 300 200 click 3
  sleep 0.5
  xdotool key Down Return
}

# A hot key as a hand makes it: the key pressed and released while the
# modifier is held (xdotool's "ctrl+7" lets go of Ctrl first).
e2e_hotkey() {
  xdotool keydown "$1" key "$2" keyup "$1"
}

# The visible windows of the program other than the main window.
e2e_other_windows() {
  xdotool search --onlyvisible --pid "$E2E_VANTREL" --name '.' 2>/dev/null | grep -vx "$E2E_WINDOW" || true
}

# Waits for a window of the program named $1 (an exact name) and prints it.
e2e_window_named() {
  local w
  for w in $(e2e_other_windows); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; return 0; }
  done
  return 1
}

# A box or dialog of the program named $2: waits for it, closes it with the
# key $1 and gives the main window the keyboard again.
e2e_close_window() {
  local key=$1 title=$2 w
  e2e_wait 20 e2e_window_named "$title" || e2e_fail "no window \"$title\""
  w=$(e2e_window_named "$title")
  xdotool windowfocus --sync "$w" key "$key"
  e2e_wait 20 bash -c "! xdotool search --onlyvisible --pid $E2E_VANTREL --name . 2>/dev/null | grep -qx $w" ||
    e2e_fail "window \"$title\" stayed"
  xdotool windowfocus --sync "$E2E_WINDOW"
}
# A message box answered with Enter; a dialog cancelled with Esc.
e2e_answer_box() { e2e_close_window Return "$1"; }
e2e_cancel_dialog() { e2e_close_window Escape "$1"; }

# Opens the popup menu over the screen and walks it with the keyboard:
# the arguments are xdotool key names (Down, Right, Return ...).
e2e_menu() {
  xdotool windowfocus --sync "$E2E_WINDOW"
  xdotool mousemove --window "$E2E_WINDOW" 300 200 click 3
  sleep 0.4
  xdotool key --delay 60 "$@"
  sleep 0.3
}

# A pseudo terminal pair with no host behind it: the terminal opens $1, the
# test holds the other end $2, writes to it what the host would send and
# finds every byte the terminal sent, unchanged, in $E2E_WORK/far.bin.
# E2E_PAIR holds the pair's two processes, for a test that unplugs it.
e2e_start_pty_pair() {
  local device=$1 far=$2
  socat "PTY,link=$device,raw,echo=0" "PTY,link=$far,raw,echo=0" 2>>"$E2E_WORK/pair.log" &
  E2E_PAIR=($!)
  E2E_PIDS+=($!)
  e2e_wait 10 test -e "$device" -a -e "$far" || e2e_fail "no pseudo terminal pair at $device"
  E2E_FAR=$far
  : >"$E2E_WORK/far.bin"
  # Holding the far end open keeps socat from taking its writers' closes for a hang-up.
  cat "$far" >"$E2E_WORK/far.bin" &
  E2E_PAIR+=($!)
  E2E_PIDS+=($!)
}

# The usual start of a test on a pty pair: the X server, the pair (the
# terminal's end $E2E_WORK/ttyV, the far end $E2E_WORK/far) and the window
# connected to it at 115200 baud, its caption saying so.
e2e_start_on_pty_pair() {
  e2e_start_x
  e2e_start_pty_pair "$E2E_WORK/ttyV" "$E2E_WORK/far"
  e2e_start_vantrel /S "$E2E_WORK/ttyV:115200"
  e2e_wait 20 sh -c "xdotool getwindowname $E2E_WINDOW | grep -q '^$E2E_WORK/ttyV:115200 '" ||
    e2e_fail "not connected: $(e2e_caption)"
}

# The pointer over the screen and the keyboard on the window, until a typed
# z reaches the far end (the first keys after the focus can get lost); the
# cell size in E2E_CELL_W and E2E_CELL_H.
e2e_keyboard_ready() {
  e2e_screen_geometry
  xdotool mousemove --window "$E2E_WINDOW" 300 200
  xdotool windowfocus --sync "$E2E_WINDOW"
  e2e_wait 30 sh -c "xdotool key z; sleep 0.5; test -s $E2E_WORK/far.bin" || e2e_fail "typed keys do not reach the host"
}

# The bytes the terminal sent from offset $1 on, as lowercase hex.
e2e_far_hex() { tail -c +$(($1 + 1)) "$E2E_WORK/far.bin" | od -An -tx1 -v | tr -d ' \n'; }
e2e_far_size() { stat -c %s "$E2E_WORK/far.bin"; }
far_hex_ends() { case "$(e2e_far_hex "$1")" in *"$2") return 0 ;; *) return 1 ;; esac; }
far_hex_matches() { e2e_far_hex "$1" | grep -qE "$2"; }

# The end of a try that started at offset $2 of the far end: types the
# sentinel z (7a), and the bytes sent before it must be $3 (hex), exactly:
# nothing missing, nothing extra. A mismatch is told under the name $1 and
# counted in $failures.
e2e_check_sent() {
  local name=$1 mark=$2 want=$3 got
  xdotool key z
  if ! e2e_wait 10 far_hex_ends "$mark" 7a; then
    echo "FAIL $name: no sentinel; sent $(e2e_far_hex "$mark")" >&2
    failures=$((failures + 1))
    return
  fi
  got=$(e2e_far_hex "$mark")
  got=${got%7a}
  if [ "$got" != "$want" ]; then
    echo "FAIL $name: sent '$got', want '$want'" >&2
    failures=$((failures + 1))
  fi
}

# Writes printf FORMAT $1 to the terminal as the host, then a cursor
# position request, and waits for the report: everything before it has
# then been carried out.
e2e_host_says() {
  local mark
  mark=$(e2e_far_size)
  printf "$1\033[6n" >"$E2E_FAR"
  e2e_wait 20 far_hex_matches "$mark" '1b5b[0-9]+3b[0-9]+52$' || e2e_fail "no cursor report after $1: $(e2e_far_hex "$mark")"
}

# The window's screen panel: its cell size, from the window's size (the
# panel is 80 x 24 cells at (2, 18); the frame adds 4 and the status row 16).
e2e_screen_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
  E2E_CELL_W=$(((WIDTH - 4) / 80))
  E2E_CELL_H=$(((HEIGHT - 20) / 24))
}
# Window coordinates of the middle of cell column $1 and of cell row $1.
e2e_cell_x() { echo $((2 + ($1 - 1) * E2E_CELL_W + E2E_CELL_W / 2)); }
e2e_cell_y() { echo $((18 + ($1 - 1) * E2E_CELL_H + E2E_CELL_H / 2)); }

# The window's screen in the shot $1 against the render tool's picture $2
# (font 4, 8 x 16) whose JSON state $3 gives the cursor: outside the
# cursor's cell (the blinking mark in the window) they must be equal, pixel
# for pixel, and the screen not nearly empty. $4 names the picture.
e2e_same_screen() {
  local shot=$1 picture=$2 state=$3 col row x0 y0 mask differ
  col=$(grep -o '"cursorCol": *[0-9]*' "$state" | grep -o '[0-9]*$')
  row=$(grep -o '"cursorRow": *[0-9]*' "$state" | grep -o '[0-9]*$')
  [ "$col" -gt 80 ] && col=80
  x0=$(((col - 1) * 8)) y0=$(((row - 1) * 16))
  mask="rectangle $x0,$y0 $((x0 + 7)),$((y0 + 15))"
  convert "$shot" -crop 640x384+2+18 +repage -fill black -draw "$mask" "$E2E_WORK/window-screen.png"
  convert "$picture" -fill black -draw "$mask" "$E2E_WORK/picture-masked.png"
  [ "$(convert "$E2E_WORK/window-screen.png" -format '%[fx:mean>0.005]' info:)" = 1 ] ||
    e2e_fail "the window's screen is nearly empty"
  differ=$(compare -metric AE "$E2E_WORK/window-screen.png" "$E2E_WORK/picture-masked.png" null: 2>&1 || true)
  [ "$differ" = 0 ] || {
    E2E_KEEP=1
    e2e_fail "the window's screen differs from $4 in $differ pixels (kept in $E2E_WORK)"
  }
}

# A BASIC program of 200 lines, 10 to 2000 in steps of 10, to $1: PRINT
# statements of 0 to 51 characters of text, a few other statements among
# them; every line short enough that bwBASIC's LIST does not wrap it.
e2e_write_program() {
  awk 'BEGIN {
    words = "alpha BETA gamma 42 delta, epsilon; zeta: eta-theta iota+kappa LAMBDA (mu) nu*xi = omicron 3.14 pi/rho"
    for (i = 1; i <= 200; i++) {
      n = i * 10
      if (i % 17 == 0) { printf "%d REM line %d of the paste check\n", n, i; continue }
      if (i % 13 == 0) { printf "%d LET A%d = %d * 3\n", n, i % 9, i; continue }
      len = (i * 37) % 52
      text = substr(words, 1 + (i * 7) % 40, len)
      printf "%d PRINT \"%s\"%s\n", n, text, (i % 5 == 0 ? ";" : "")
    }
  }' >"$1"
}

# Waits until the traffic log has not grown for $1 seconds, at most $2 seconds.
e2e_wait_quiet() {
  local quiet=$1 end=$((SECONDS + $2)) size last=-1 since=$SECONDS
  while [ $SECONDS -lt $end ]; do
    size=$(stat -c %s "$E2E_WORK/traffic.log")
    if [ "$size" != "$last" ]; then last=$size since=$SECONDS
    elif [ $((SECONDS - since)) -ge "$quiet" ]; then return 0; fi
    sleep 0.2
  done
  return 1
}

# The extended log format (Ctrl+7 and its box), then LOG to the file $1
# through the popup menu (online its second item) and the save dialog.
e2e_extended_log_to() {
  e2e_hotkey ctrl 7
  e2e_answer_box "Vantrel"
  e2e_menu Down Down Return
  e2e_wait 10 e2e_window_named "Save As" || e2e_fail "no save dialog for the log"
  xdotool windowfocus --sync "$(e2e_window_named "Save As")"
  xdotool type --delay 20 "$1"
  xdotool key Return
  e2e_wait 10 test -e "$1" || e2e_fail "the log was not created"
  xdotool windowfocus --sync "$E2E_WINDOW"
}

# The ids of the terminal's visible windows, one a line.
e2e_windows() { xdotool search --onlyvisible --pid "$E2E_VANTREL" --name '' | sort; }
# True when a window not in the list $1 is visible.
new_window_shown() { [ -n "$(comm -13 <(printf '%s\n' "$1") <(e2e_windows))" ]; }

# The open dialog's window (the main window matches the name too, by some
# property of its own).
e2e_open_dialog() { xdotool search --onlyvisible --pid "$E2E_VANTREL" --name '^Open$' | grep -vx "$E2E_WINDOW"; }
open_dialog_gone() { ! e2e_open_dialog >/dev/null; }

# Pastes the file $1 through the popup menu: paste, from text file, its
# path typed into the open dialog.
e2e_paste_file() {
  local dialog before
  before=$(e2e_windows)
  xdotool mousemove --window "$E2E_WINDOW" 300 200 click 3
  # Keys typed before the menu shows would go to the host.
  e2e_wait 20 new_window_shown "$before" || e2e_fail "no popup menu"
  # Online the menu shows DISCONNECT, LOG to file, paste first.
  xdotool key Down Down Down Right Down Return
  e2e_wait 30 e2e_open_dialog || e2e_fail "no open dialog"
  dialog=$(e2e_open_dialog | head -n 1)
  # Keys go to the window under the pointer (no window manager here).
  xdotool mousemove --window "$dialog" 300 150
  sleep 0.5
  xdotool type --delay 10 "$1"
  sleep 0.5
  xdotool key Return
  # A completer list over the name field may take the first Return.
  if ! e2e_wait 5 open_dialog_gone; then
    xdotool key Return
    e2e_wait 20 open_dialog_gone || e2e_fail "the open dialog does not close"
  fi
}
