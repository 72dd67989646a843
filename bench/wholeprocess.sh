#!/usr/bin/env bash
# Whole processes side by side, in one run: vantrel-render with its default
# options (the screen text to standard output) against libvterm's own parse
# of the same bytes (vterm-parse), on the text corpora written by the bench;
# and start-up on an empty input beside qt-floor and qtcore-floor, programs
# that only link Qt's GUI library or QtCore (what the tool links without --png). Runs are paired (the two programs back to back, the order
# alternating) and timed from outside; the figures are medians, the ratio is
# the median of the pairs' ratios, so load from other work moves both alike.
#   bash bench/wholeprocess.sh [RUNS] [CORPUS_MB]     # default 11 runs, 8 MB
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
runs=${1:-11}
mb=${2:-8}
bash scripts/deps.sh test >/dev/null
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-bench -G Ninja -DVANTREL_BENCH=ON -DVANTREL_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-bench -j "$jobs" --target vantrel-render vantrel-bench vterm-parse qt-floor qtcore-floor >/dev/null
render=build-bench/tools/render/vantrel-render
vterm=build-bench/bench/vterm-parse
floor=build-bench/bench/qt-floor
corefloor=build-bench/bench/qtcore-floor
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
QT_QPA_PLATFORM=offscreen build-bench/bench/vantrel-bench --corpus-kb=$((mb * 1024)) --write-corpora="$dir"
: >"$dir/empty.bin"

# Microseconds of one whole run, output thrown away.
run_us() {
  local t0=$EPOCHREALTIME
  "$@" >/dev/null
  local t1=$EPOCHREALTIME
  echo $((${t1/./} - ${t0/./}))
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "Whole processes, medians of $runs paired runs (times in ms); $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %6s %10s %10s %10s %10s %13s  %s\n' corpus MB render vterm floor corefloor vterm/render target
for corpus in empty dense colour cursor basic; do
  file="$dir/$corpus.bin"
  : >"$dir/r" ; : >"$dir/v" ; : >"$dir/f" ; : >"$dir/c" ; : >"$dir/q"
  for ((i = 0; i < runs; i++)); do
    if ((i % 2)); then
      v=$(run_us "$vterm" "$file"); r=$(run_us "$render" "$file")
    else
      r=$(run_us "$render" "$file"); v=$(run_us "$vterm" "$file")
    fi
    echo "$r" >>"$dir/r"
    echo "$v" >>"$dir/v"
    awk -v r="$r" -v v="$v" 'BEGIN { print v / r }' >>"$dir/q"
    if [[ $corpus == empty ]]; then run_us "$floor" >>"$dir/f"; run_us "$corefloor" >>"$dir/c"; fi
  done
  r=$(median <"$dir/r"); v=$(median <"$dir/v"); q=$(median <"$dir/q")
  f=- c=-
  if [[ $corpus == empty ]]; then
    f=$(awk -v x="$(median <"$dir/f")" 'BEGIN { printf "%.2f", x / 1000 }')
    c=$(awk -v x="$(median <"$dir/c")" 'BEGIN { printf "%.2f", x / 1000 }')
  fi
  size=$(awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.1f", b / 1048576 }')
  if [[ $corpus == empty ]]; then
    target=$(awk -v r="$r" 'BEGIN { print (r < 10000) ? "start-up < 10 ms: met" : "start-up < 10 ms: NOT MET" }')
  else
    target=$(awk -v q="$q" 'BEGIN { print (q >= 2) ? ">= 2x libvterm: met" : ">= 2x libvterm: NOT MET" }')
  fi
  printf '%-8s %6s %10.2f %10.2f %10s %10s %13.2f  %s\n' "$corpus" "$size" "$(awk -v x="$r" 'BEGIN { print x / 1000 }')" \
    "$(awk -v x="$v" 'BEGIN { print x / 1000 }')" "$f" "$c" "$q" "$target"
done
