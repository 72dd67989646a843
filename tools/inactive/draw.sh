#!/usr/bin/env bash
# Draws the "keyboard not connected" picture shown while Vantrel is not the
# active application: a grey keyboard under a red circle with a diagonal bar,
# on black (black is transparent when shown). 164 x 164, 24-bit.
# Usage: tools/inactive/draw.sh [output.png]   (needs ImageMagick's convert)
set -euo pipefail
out=${1:-"$(dirname "$0")/../../resources/inactive.png"}

draw=()
# Keyboard body with a darker rim.
draw+=(-fill '#707070' -stroke '#4a4a4a' -strokewidth 2 -draw 'roundrectangle 16,54 148,114 6,6')
draw+=(-stroke none -fill '#b8b8b8')
# Four rows of keys, each row shifted a little like a real keyboard.
for row in 0 1 2 3; do
  y=$((60 + row * 11))
  x0=$((21 + row * 3))
  n=$((12 - (row + 1) / 2))
  for ((k = 0; k < n; k++)); do
    x=$((x0 + k * 10))
    draw+=(-draw "rectangle $x,$y $((x + 7)),$((y + 7))")
  done
done
# Space bar.
draw+=(-draw 'rectangle 50,104 114,110')
# The prohibition sign over it.
draw+=(-fill none -stroke '#e00000' -strokewidth 13 -draw 'circle 82,82 82,19')
draw+=(-draw 'line 38,38 126,126')

convert -size 164x164 xc:black "${draw[@]}" -alpha off -depth 8 -define png:color-type=2 "PNG24:$out"
echo "wrote $out"
