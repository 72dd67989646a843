#!/usr/bin/env bash
# Rebuilds the screen fonts in resources/ from Debian's fonts-pc and
# fonts-pc-extra packages (The Ultimate Oldschool PC Font Pack by VileR,
# CC BY-SA 4.0) and fonts-terminus-otb (Terminus Font, SIL OFL 1.1).
# Usage: tools/fonts/make-fonts.sh [TTFDIR [OTB]]
#   (default: where the packages put Px_IBM_*.ttf and terminus-normal.otb)
# With SHEETS=DIR it also draws a glyph sheet of every font into DIR.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
ttf="${1:-}"
if [ -z "$ttf" ]; then
  ttf="$(dpkg -L fonts-pc 2>/dev/null | grep -m1 '/Px_IBM_VGA9\.ttf$' | xargs -r dirname || true)"
fi
for f in Px_IBM_EGA8 Px_IBM_VGA8 Px_IBM_VGA9 Px_IBM_EGA9 Px_IBM_ISO8 Px_IBM_ISO9; do
  if [ -z "$ttf" ] || [ ! -f "$ttf/$f.ttf" ]; then
    echo "make-fonts: no $f.ttf in '$ttf'; install the Debian packages fonts-pc and fonts-pc-extra" >&2
    exit 1
  fi
done
otb="${2:-}"
if [ -z "$otb" ]; then
  otb="$(dpkg -L fonts-terminus-otb 2>/dev/null | grep -m1 '/terminus-normal\.otb$' || true)"
fi
if [ -z "$otb" ] || [ ! -f "$otb" ]; then
  echo "make-fonts: no terminus-normal.otb; install the Debian package fonts-terminus-otb" >&2
  exit 1
fi
build="$(mktemp -d)"
trap 'rm -rf "$build"' EXIT
cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" >/dev/null
export QT_QPA_PLATFORM=offscreen
"$build/pcfont" convert "$ttf" "$otb" "$root/resources"
if [ -n "${SHEETS:-}" ]; then
  mkdir -p "$SHEETS"
  for f in "$root"/resources/*.bdf; do
    "$build/pcfont" sheet "$f" "$SHEETS/$(basename "$f" .bdf).png" 4
  done
fi
