#!/usr/bin/env bash
# Whole-process time of vantrel-render per corpus, output and chunk size, to
# see that the chunk size does not change the speed (and to hold one build
# against another):
#   bash tools/render/chunk-timing.sh CORPUS_DIR TOOL [TOOL...]
# CORPUS_DIR holds <name>.bin, for example from
#   vantrel-bench --corpus-kb=8192 --write-corpora=CORPUS_DIR
# RUNS (default 7) runs of each; the runs of all tools and chunk sizes on a
# corpus are interleaved, so load from other work shifts them alike. Printed:
# median wall and CPU (user + system) time, and MB/s (10^6 bytes) of wall.
set -euo pipefail
usage="usage: chunk-timing.sh CORPUS_DIR TOOL [TOOL...]"
corpora=${1:?$usage}
shift
(($# > 0)) || { echo "$usage" >&2; exit 2; }
tools=("$@")
runs=${RUNS:-7}
chunks=(4096 65535)
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

median() { sort -n | sed -n "$(((runs + 1) / 2))p"; }

printf '%-10s %-4s %-4s %6s %8s %8s %7s\n' corpus out tool chunk wall_ms cpu_ms MB/s
for file in "$corpora"/*.bin; do
  name=$(basename "$file" .bin)
  bytes=$(stat -L -c %s "$file")
  for out_kind in text png; do
    extra=(--text /dev/null)
    [[ $out_kind == png ]] && extra+=(--png "$scratch/p.png")
    rm -f "$scratch"/*.times
    for ((run = 0; run < runs; ++run)); do
      for t in "${!tools[@]}"; do
        for chunk in "${chunks[@]}"; do
          TIMEFORMAT='%3R %3U %3S'
          { time "${tools[t]}" --font 5 --chunk "$chunk" "${extra[@]}" "$file" 2>/dev/null; } 2>>"$scratch/$t-$chunk.times"
        done
      done
    done
    for t in "${!tools[@]}"; do
      for chunk in "${chunks[@]}"; do
        f="$scratch/$t-$chunk.times"
        wall=$(awk '{ printf "%d\n", $1 * 1000 }' "$f" | median)
        cpu=$(awk '{ printf "%d\n", ($2 + $3) * 1000 }' "$f" | median)
        mbs=$(awk -v b="$bytes" -v ms="$wall" 'BEGIN { printf "%.1f", (ms > 0) ? b / ms / 1000 : 0 }')
        printf '%-10s %-4s %-4s %6s %8s %8s %7s\n' "$name" "$out_kind" "$((t + 1))" "$chunk" "$wall" "$cpu" "$mbs"
      done
    done
  done
done
