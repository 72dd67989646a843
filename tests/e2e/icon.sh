#!/usr/bin/env bash
# The window carries the program's icon (what the task bar and the window
# switcher show) at the sizes it was drawn in, and names its desktop entry.
E2E_SOURCE=$1
E2E_APP=$2
source "$(dirname "$0")/lib.sh"

e2e_start_x
e2e_start_vantrel
icon=$(xprop -len 4000000 -id "$E2E_WINDOW" -notype 32c _NET_WM_ICON 2>/dev/null) || e2e_fail "xprop failed"
# _NET_WM_ICON is width, height, then the pixels, for each size in turn.
sizes=$(python3 -c '
import sys
v = [int(x) for x in sys.stdin.read().split("=", 1)[1].replace(",", " ").split()]
i, out = 0, []
while i + 2 <= len(v):
    w, h = v[i], v[i + 1]
    out.append(f"{w}x{h}")
    i += 2 + w * h
print(" ".join(out) if i == len(v) else "malformed")' <<<"$icon")
for size in 16x16 32x32 48x48 256x256; do
  grep -qw "$size" <<<"$sizes" || e2e_fail "no $size icon in _NET_WM_ICON (sizes: $sizes)"
done
class=$(xprop -id "$E2E_WINDOW" WM_CLASS) || e2e_fail "no WM_CLASS"
grep -q '"vantrel"' <<<"$class" || e2e_fail "WM_CLASS is not the desktop entry's StartupWMClass: $class"
echo "icon: $sizes; $class"
