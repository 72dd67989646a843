#!/usr/bin/env bash
# Makes the bytes and the pictures of the examples of docs/host-reference.md:
# for each block marked "basic NAME", the program runs in bwBASIC with the
# terminal's replies its "Bytes:" line names as input (CR read as LF, as the
# demo host's pseudo terminal reads it); its output, without bwBASIC's banner
# and prompt and with every LF sent as CR LF (the pseudo terminal again), is
# docs/host-reference/NAME.bin; vantrel-render draws those bytes in font 1 as
# NAME.png, and the replies it records must be the ones the page names.
# tests/tools/HostReferenceTest.cpp holds the files to what this makes.
#
# Usage: tools/reference/make-pictures.sh [RENDER_TOOL [OUT_DIR]]
#   RENDER_TOOL  default build-tests/tools/render/vantrel-render
#   OUT_DIR      default docs/host-reference
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
render=${1:-$root/build-tests/tools/render/vantrel-render}
out=${2:-$root/docs/host-reference}
command -v bwbasic >/dev/null || {
  echo "make-pictures: needs bwbasic (bash scripts/deps.sh run)" >&2
  exit 1
}
[ -x "$render" ] || {
  echo "make-pictures: no render tool at $render (build it, or name it)" >&2
  exit 1
}
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/host-reference.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

python3 - "$root/docs/host-reference.md" "$work" <<'EOF'
# Each example: NAME.bas (the program) and NAME.reply (what the terminal
# replies, the page's escapes \e \r \xHH decoded).
import re, sys
page, work = sys.argv[1], sys.argv[2]
lines = open(page, encoding="utf-8").read().split("\n")
fence = re.compile(r"^```basic (\w+)$")
bytes_line = re.compile(r"^Bytes: \[`host-reference/(\w+)\.bin`\]\(host-reference/\1\.bin\); "
                        r"the terminal replies (nothing|`([^`]*)`)\.$")
def decode(text):
    return re.sub(rb"\\(e|r|x[0-9A-Fa-f]{2})",
                  lambda m: {b"e": b"\x1b", b"r": b"\r"}.get(m.group(1)) or bytes([int(m.group(1)[1:], 16)]),
                  text.encode("latin-1"))
i = 0
while i < len(lines):
    m = fence.match(lines[i])
    i += 1
    if not m:
        continue
    name, body = m.group(1), []
    while lines[i] != "```":
        body.append(lines[i])
        i += 1
    i += 1
    while lines[i] == "":
        i += 1
    b = bytes_line.match(lines[i])
    if not b or b.group(1) != name:
        sys.exit(f"make-pictures: example {name}: no 'Bytes:' line for it after the block")
    open(f"{work}/{name}.bas", "w").write("\n".join(body) + "\n")
    open(f"{work}/{name}.reply", "wb").write(decode(b.group(3)) if b.group(3) is not None else b"")
EOF

for bas in "$work"/*.bas; do
  name=$(basename "$bas" .bas)
  tr '\r' '\n' <"$work/$name.reply" | (cd "$work" && bwbasic "$name.bas") >"$work/$name.out"
  python3 - "$work/$name.out" "$out/$name.bin" <<'EOF'
import sys
out = open(sys.argv[1], "rb").read().split(b"\n")
# bwBASIC's banner is four lines; its prompt follows the program's END.
if len(out) < 5 or b"Bywater BASIC" not in out[0]:
    sys.exit(f"make-pictures: {sys.argv[1]}: not bwBASIC's output")
text = b"\n".join(out[4:])
if text.endswith(b"bwBASIC: "):
    text = text[: -len(b"bwBASIC: ")]
if b"ERROR" in text:
    sys.exit(f"make-pictures: {sys.argv[1]}: bwBASIC reports an error: {text[text.index(b'ERROR'):][:80]!r}")
open(sys.argv[2], "wb").write(text.replace(b"\n", b"\r\n"))
EOF
  "$render" --font 1 --online --json "$work/$name.json" --png "$out/$name.png" "$out/$name.bin"
  python3 - "$work/$name.json" "$work/$name.reply" "$name" <<'EOF'
import json, sys
got = bytes.fromhex(json.load(open(sys.argv[1]))["replies"])
want = open(sys.argv[2], "rb").read()
if got != want:
    sys.exit(f"make-pictures: example {sys.argv[3]}: the terminal replies {got!r}, the page says {want!r}")
EOF
  echo "$name: $(wc -c <"$out/$name.bin") bytes, picture $(wc -c <"$out/$name.png") bytes"
done
