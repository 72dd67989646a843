#!/usr/bin/env bash
# Draws the program's icons from resources/icons/vantrel.svg: PNGs at the
# sizes desktops ask for (the window, the menu entry, the package) and the
# Windows .ico. Run it again after changing the SVG and commit the results;
# the build only reads them.
set -euo pipefail
cd "$(dirname "$0")/../.."
for tool in rsvg-convert icotool; do
  command -v "$tool" >/dev/null || { echo "make-icons.sh needs $tool (apt-get install librsvg2-bin icoutils)" >&2; exit 1; }
done
dir=resources/icons
sizes=(16 22 24 32 48 64 128 256)
for s in "${sizes[@]}"; do
  rsvg-convert -w "$s" -h "$s" "$dir/vantrel.svg" -o "$dir/vantrel-$s.png"
done
# 256 is stored as PNG inside the .ico, the smaller ones as bitmaps.
icotool -c -o "$dir/vantrel.ico" "$dir"/vantrel-{16,24,32,48,64}.png -r "$dir/vantrel-256.png"
echo "icons written to $dir"
