#!/usr/bin/env bash
# Paste figures: the 200-line program of the end-to-end paste test pasted
# into the demo BASIC host by the real window (Xvfb, xdotool, the menu and
# the open dialog), over a pty at 115200 baud and over loopback TCP, ROUNDS
# times each. From socat's time stamps of what the terminal sent: the whole
# paste, characters per second, the time in character mode (one character
# per write) and in line mode (whole lines), and the lines missing from
# the host's LIST afterwards.
#   bash bench/paste/run.sh [ROUNDS] [VANTREL]
# Without VANTREL the program is built in build-bench-paste (RelWithDebInfo).
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-3}
app=${2:-}
if [ -z "$app" ]; then
  cmake -S . -B build-bench-paste -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_TESTS=OFF >/dev/null
  cmake --build build-bench-paste -j 4 --target vantrel >/dev/null
  app=build-bench-paste/vantrel
fi
app=$(realpath "$app")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One kept run of the test: its folder holds traffic.log, program.bas and listed.bas.
figures() {
  local mode=$1 dir=$2 bytes lines missing
  bytes=$(wc -c <"$dir/program.bas")
  lines=$(wc -l <"$dir/program.bas")
  missing=$(comm -23 <(sort "$dir/program.bas") <(sort "$dir/listed.bas" 2>/dev/null || true) | wc -l)
  # socat 1.7 writes the microseconds with nine digits ("44.000265720" is
  # 44.265720 s). Blocks of the terminal ("> ") up to the paste's last byte.
  sed -E 's@([<>] [0-9]{4}/[0-9]{2}/[0-9]{2} [0-9:.]+ +length=)@\n\1@g' "$dir/traffic.log" |
    awk -v bytes="$bytes" -v lines="$lines" -v missing="$missing" -v mode="$mode" '
      /^> [0-9]/ {
        split($3, hms, ":"); split(hms[3], sf, ".")
        t = hms[1] * 3600 + hms[2] * 60 + sf[1] + sf[2] / 1e6
        len = substr($4, 8) + 0; split($6, to, "="); end = to[2] + 0
        if (end >= bytes) next
        if (first == "") first = t
        if (len > 1 && line == "") line = t
        last = t
      }
      END {
        if (line == "") line = last
        total = last - first
        printf "%-8s %6d %6d %9.2f %9.0f %9.2f %9.2f %6d\n", mode, lines, bytes, total, bytes / total, line - first, last - line, missing
      }'
}

printf '%-8s %6s %6s %9s %9s %9s %9s %6s\n' link lines chars seconds "chars/s" "char mode" "line mode" lost
for round in $(seq 1 "$rounds"); do
  for mode in serial network; do
    if ! E2E_KEEP=1 bash tests/e2e/paste.sh "$mode" "$PWD" "$app" >"$out/run.log" 2>&1; then
      echo "$mode: the paste test failed" >&2
      cat "$out/run.log" >&2
    fi
    dir=$(sed -n 's/^kept: //p' "$out/run.log")
    [ -n "$dir" ] || continue
    figures "$mode" "$dir"
    rm -rf "$dir"
  done
done
