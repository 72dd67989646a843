#!/usr/bin/env bash
# Underlined and coloured text into the real window, from outside, in the
# start-up font and in font 5, beside st in the same run: 4 MB corpora sent
# as fast as the link takes them, then one character in the first cell
# (vantrel-pixel-probe --flood), timed until that last screen shows.
# Corpora: underline (SGR 4, then lines of words and CR LF, the whole
# corpus underlined) and colour (vantrel-bench's: foreground, bold,
# underline and background colours).
#   bash bench/flood/corpora.sh [MB]        (default 4)
# VANTREL=path measures another build; VANTREL_BEFORE=path a second one
# beside it; BUILD_DIR=an existing build with VANTREL_BENCH; TERMINALS="st"
# (the default) the others; ROUNDS=3 runs of each, the median shown.
set -euo pipefail
cd "$(dirname "$0")/../.."
mb=${1:-4}
rounds=${ROUNDS:-3}
source bench/lib.sh
bench_build vantrel vantrel-bench vantrel-pixel-probe
probe=$build/bench/vantrel-pixel-probe
bench_start_x

QT_QPA_PLATFORM=offscreen "$build/bench/vantrel-bench" --write-corpora="$work" --corpus-kb=$((mb * 1024)) >/dev/null 2>&1
awk -v total="$mb" 'BEGIN {
  words = "alpha BETA gamma 42 delta epsilon zeta eta theta iota kappa LAMBDA mu nu xi omicron pi rho"
  n = split(words, w, " ")
  printf "\033[4m"
  for (i = 1; bytes < total * 1024 * 1024; i++) {
    line = sprintf("%06d", i)
    for (k = 0; k < 10; k++) line = line " " w[1 + (i * 7 + k * 3) % n]
    line = substr(line, 1, 80) "\r\n"
    printf "%s", line
    bytes += length(line)
  }
}' >"$work/underline.bin"

# settings FONT: the settings folder of the next start, with FontIndex FONT
# (empty: no stored settings, the start-up font).
settings() {
  rm -rf "$work/config"
  mkdir -p "$work/config/Osmwick"
  [ -n "$1" ] && printf 'FontIndex=i:%s\n' "$1" >"$work/config/Osmwick/Vantrel.settings"
  return 0
}

# measure NAME RECT LINK-OPTIONS KIND -- TERMINAL COMMAND...: $rounds runs of
# $corpus, the median time.
measure() {
  local name=$1 rect=$2 link=$3 times=() i
  shift 4
  for i in $(seq "$rounds"); do
    settings "$font"
    probe_round "$rect --flood $corpus --limit 120 $link" "$@"
    stop_term
    times+=("$(sed -n 's/.* in \([0-9.]*\) s:.*/\1/p' <<<"$probe_result")")
  done
  printf '%-9s %-10s %-24s %s s (runs: %s)\n' "$(basename "$corpus" .bin)" "${font:-start-up}" "$name" \
    "$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((rounds + 1) / 2))p")" "${times[*]}"
}

echo "$mb MB corpora until the last screen shows, median of $rounds ($(date -u +%H:%M) UTC)"
for corpus in "$work/underline.bin" "$work/colour.bin"; do
  for font in "" 5; do
    [ -n "${VANTREL_BEFORE:-}" ] && run_vantrel "vantrel (before)" "$VANTREL_BEFORE"
    run_vantrel vantrel "$vantrel"
  done
  font=""
  run_others "st"
done
