#!/usr/bin/env bash
# Rebuilds the screen fonts in resources/ from Debian's fonts-pc package
# (The Ultimate Oldschool PC Font Pack by VileR, CC BY-SA 4.0).
# Usage: tools/fonts/make-fonts.sh [TTFDIR]   (default: where fonts-pc put them)
# With SHEETS=DIR it also draws a glyph sheet of every font into DIR.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
ttf="${1:-}"
if [ -z "$ttf" ]; then
  ttf="$(dpkg -L fonts-pc 2>/dev/null | grep -m1 '/Px_IBM_VGA9\.ttf$' | xargs -r dirname || true)"
fi
if [ -z "$ttf" ] || [ ! -f "$ttf/Px_IBM_VGA9.ttf" ]; then
  echo "make-fonts: $ttf has no Px_IBM_*.ttf; install the Debian package fonts-pc" >&2
  exit 1
fi
build="$(mktemp -d)"
trap 'rm -rf "$build"' EXIT
cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" >/dev/null
export QT_QPA_PLATFORM=offscreen
"$build/pcfont" convert "$ttf" "$root/resources"
if [ -n "${SHEETS:-}" ]; then
  mkdir -p "$SHEETS"
  for f in "$root"/resources/*.bdf; do
    "$build/pcfont" sheet "$f" "$SHEETS/$(basename "$f" .bdf).png" 4
  done
fi
