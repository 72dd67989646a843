#!/usr/bin/env bash
# The demo host keeps what a user SAVEs in a folder that lasts, gives it the
# examples without overwriting one the user changed, keeps socat's noise
# out of the user's terminal, and starts the program in the user's folder.
# The program is a stand-in that types at the host as a user would.
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/caller" "$work/out"
cat >"$work/stub" <<'STUB'
#!/usr/bin/env bash
pwd >"$STUB_OUT/cwd"
target=$2
exec 3<>"/dev/tcp/${target%:*}/${target##*:}"
sleep 1
printf '10 PRINT 6 * 7\r' >&3
sleep 0.3
printf 'SAVE "mine.bas"\r' >&3
sleep 1
timeout 1 cat <&3 >"$STUB_OUT/host.txt" || true
STUB
chmod +x "$work/stub"

run_demo() {
  (cd "$work/caller" && env -u VANTREL_CALLER_DIR XDG_DATA_HOME="$work/data" VANTREL_BIN="$work/stub" \
    STUB_OUT="$work/out" VANTREL_DEMO_PORT=$((30000 + RANDOM % 20000)) \
    timeout 60 bash "$src/scripts/demo.sh" network) >"$work/terminal.txt" 2>&1 || fail "demo.sh: $(cat "$work/terminal.txt")"
}

run_demo
demo=$work/data/Osmwick/Vantrel/demo
[ "$(cat "$work/out/cwd")" = "$work/caller" ] || fail "program started in $(cat "$work/out/cwd")"
grep -q 'PRINT 6 \* 7' "$demo/mine.bas" || fail "the saved program is not in $demo"
for f in "$src"/examples/*.bas; do
  cmp -s "$f" "$demo/$(basename "$f")" || fail "example $(basename "$f") not copied"
done
if grep -qi 'socat' "$work/terminal.txt"; then fail "host noise in the terminal: $(cat "$work/terminal.txt")"; fi
[ -f "$work/data/Osmwick/Vantrel/demo-host.log" ] || fail "no host log"

# A second run keeps the user's programs, changed examples included; an
# example as an earlier version shipped it is brought up to date.
echo '5 REM changed by the user' >>"$demo/hello.bas"
rm "$demo/scroll.bas"
grep -q '  cursor.bas$' "$src/examples/superseded.sha256" || fail "no earlier cursor.bas listed"
old_cursor=$(grep '  cursor.bas$' "$src/examples/superseded.sha256" | cut -d' ' -f1)
sed 's/^180 .*/180 PRINT E$; "["; MID$(STR$(ROW + 1), 2); ";1H"; E$; "[J";/; s/^170 .*/170 REM The replies were echoed below the cursor: clear from there down./' \
  "$src/examples/cursor.bas" >"$demo/cursor.bas"
[ "$(sha256sum "$demo/cursor.bas" | cut -d' ' -f1)" = "$old_cursor" ] || fail "the stand-in is not the earlier cursor.bas"
run_demo
cmp -s "$src/examples/cursor.bas" "$demo/cursor.bas" || fail "the earlier cursor.bas was not brought up to date"
grep -q 'changed by the user' "$demo/hello.bas" || fail "a changed example was overwritten"
cmp -s "$src/examples/scroll.bas" "$demo/scroll.bas" || fail "a missing example was not copied again"
[ -f "$demo/mine.bas" ] || fail "the saved program is gone"
echo "demo folder: ok"
