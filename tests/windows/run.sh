#!/usr/bin/env bash
# The Windows build under Wine, on this machine (scripts/windows.sh test
# builds everything and calls this): the test programs, the render tool
# beside the Linux one, and the window against the BASIC host on the Linux
# side over TCP and over a COM port mapped to a pseudo terminal.
#   tests/windows/run.sh ROOT OUT QT_MINGW
set -euo pipefail
root=$1 out=$2 qt_mingw=$3

# Wine maps COM ports to /dev/ttyS* by itself: this machine's real serial
# devices must stay out of reach. Everything runs in a mount namespace of
# its own in which each of them is /dev/null.
if [ -z "${VANTREL_WINE_NAMESPACE:-}" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare --mount --propagation private env VANTREL_WINE_NAMESPACE=1 bash "$0" "$@"
  fi
  exec unshare --map-root-user --mount --propagation private env VANTREL_WINE_NAMESPACE=1 bash "$0" "$@"
fi
for d in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* /dev/ttyAMA*; do
  [ -e "$d" ] || continue
  mount --bind /dev/null "$d"
  [ "$(stat -L -c %t:%T "$d")" = "1:3" ] || { echo "could not cover $d" >&2; exit 1; }
done

export PATH=/usr/lib/wine:$PATH
export WINEPREFIX=$out/wine
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
# Wine passes WINEQT_* on as QT_*; QT_* itself it drops.
export WINEQT_QPA_PLATFORM=offscreen
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# The test programs are not packaged: they find the DLLs on WINEPATH.
export WINEPATH="$(windows_path "$qt_mingw/bin");$(windows_path /usr/lib/gcc/x86_64-w64-mingw32/12-posix);$(windows_path /usr/x86_64-w64-mingw32/lib)"

work=$(mktemp -d)
failures=0
echo_pid=""
cleanup() {
  wine64 reg delete 'HKLM\Software\Wine\Ports' /v COM8 /f >/dev/null 2>&1 || true
  wineserver -k 2>/dev/null || true
  [ -n "$echo_pid" ] && kill "$echo_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
step() { printf '\n== %s (%s)\n' "$*" "$(date +%T)"; }
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  step "creating the Wine prefix $WINEPREFIX"
  wine64 wineboot -i >/dev/null 2>&1
fi
# COM8 for the serial backend's test: a pseudo terminal whose far end
# echoes. Wine maps it when its server starts.
socat "PTY,link=$work/com8,raw,echo=0" EXEC:cat 2>"$work/echo.log" &
echo_pid=$!
for _ in $(seq 1 50); do [ -e "$work/com8" ] && break; sleep 0.1; done
wine64 reg add 'HKLM\Software\Wine\Ports' /v COM8 /d "$work/com8" /f >/dev/null
export VANTREL_TEST_COM=COM8
wineserver -k 2>/dev/null || true  # restarted inside this namespace, with COM8

# VANTREL_WINDOWS_STAGES picks stages (default all): unit render installer window.
stages=" ${VANTREL_WINDOWS_STAGES:-unit render installer window} "
if [[ $stages == *" unit "* ]]; then
step "test programs under Wine (offscreen)"
pids=()
for exe in "$out/tests/tests/"test_*.exe; do
  name=$(basename "$exe" .exe)
  (
    rc=0
    cd "$work"
    timeout 900 wine64 "$exe" --gtest_brief=1 >"$work/$name.log" 2>&1 || rc=$?
    echo $rc >"$work/$name.rc"
  ) &
  pids+=($!)
done
wait "${pids[@]}"
for exe in "$out/tests/tests/"test_*.exe; do
  name=$(basename "$exe" .exe)
  summary=$(grep -E '^\[  (PASSED|FAILED|SKIPPED) ' "$work/$name.log" | tr '\n' ' ')
  if [ "$(cat "$work/$name.rc")" = 0 ]; then
    echo "ok    $name: $summary"
  else
    fail "$name (exit $(cat "$work/$name.rc")): $summary"
    grep -E '^\[  FAILED  \]|Failure|error:' "$work/$name.log" | head -20 >&2 || tail -20 "$work/$name.log" >&2
  fi
  # Each skip with its reason.
  tr -d '\r' <"$work/$name.log" | grep -A1 ': Skipped$' | grep -v -e '^--$' -e ': Skipped$' | sort | uniq -c |
    sed 's/^ */      skipped /' || true
done

fi

if [[ $stages == *" render "* ]]; then
step "vantrel-render.exe beside the Linux build"
mkdir -p "$work/inputs" "$work/host"
"$out/host/bench/vantrel-bench" --corpus-kb=64 --write-corpora="$work/inputs" >/dev/null
# The examples as the demo host runs them, each answered as the terminal
# answers (the replies the Linux render tool gives), so that their drawings
# after the first LINE INPUT are compared too.
cp "$root/examples/"*.bas "$work/host/"
for bas in "$work/host/"*.bas; do
  python3 "$root/tests/windows/feed_examples.py" "$out/host/tools/render/vantrel-render" "$bas" \
    "$work/inputs/example-$(basename "$bas" .bas).out" || fail "running $(basename "$bas")"
done
cp "$root/tests/fuzz/corpus/"* "$work/inputs/"
windows_render=$out/Vantrel/vantrel-render.exe
compared=0
for input in "$work/inputs/"*; do
  name=$(basename "$input")
  for font in 4 7; do
    l=$work/linux-$name-$font w=$work/windows-$name-$font
    "$out/host/tools/render/vantrel-render" --font $font --online --text "$l.txt" --json "$l.json" --png "$l.png" "$input" ||
      { fail "Linux render of $name"; continue; }
    # On a loaded machine a Wine start once failed where the next one passed;
    # a real fault fails both.
    wine64 "$windows_render" --font $font --online --text "$w.txt" --json "$w.json" --png "$w.png" "$input" ||
      wine64 "$windows_render" --font $font --online --text "$w.txt" --json "$w.json" --png "$w.png" "$input" ||
      { fail "Windows render of $name"; continue; }
    cmp -s "$l.txt" "$w.txt" || fail "$name font $font: --text differs"
    cmp -s "$l.json" "$w.json" || fail "$name font $font: --json differs"
    pixels=$(compare -metric AE "$l.png" "$w.png" null: 2>&1 || true)
    [ "$pixels" = 0 ] || fail "$name font $font: --png differs in $pixels pixels"
    compared=$((compared + 1))
  done
done
echo "compared $compared renders (text, json, png) of $(ls "$work/inputs" | wc -l) inputs"

fi

# --help and --version from a script: on standard output, no window, no
# message box (a GUI program, and a console one).
if [[ $stages == *" render "* ]]; then
step "--help and --version of both programs"
version=$(sed -n 's/^project(Vantrel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
for args in "vantrel.exe --version|vantrel $version" "vantrel.exe /?|Usage: vantrel" "vantrel.exe --help|Usage: vantrel" \
            "vantrel-render.exe --version|vantrel-render $version" "vantrel-render.exe --help|Usage:"; do
  command=${args%%|*} want=${args#*|}
  got=$(timeout 30 wine64 "$out/Vantrel/${command%% *}" "${command#* }" 2>/dev/null | tr -d '\r' | head -n 1) ||
    fail "$command did not end"
  [[ $got == "$want"* ]] || fail "$command said '$got', not '$want'"
done
echo "both programs answer --help and --version on standard output"
fi

# The installer, silently for the current user: the files, the Start-menu
# entry and the uninstall entry; the window session below then runs the
# installed program; the silent uninstaller afterwards leaves nothing.
installed_exe=$out/Vantrel/vantrel.exe
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrel'
if [[ $stages == *" installer "* ]]; then
step "the installer under Wine (silent, for the current user)"
setup=$(ls "$out"/Vantrel-*-setup.exe | head -1)
wineserver -k 2>/dev/null || true
wine64 "$setup" /S /CurrentUser || fail "the installer failed"
wineserver -w 2>/dev/null || true
programs=$(wine64 cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
inst=$(wine64 winepath -u "$programs\\Programs\\Vantrel" 2>/dev/null)
menu=$(wine64 winepath -u "$(wine64 cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs\\Vantrel.lnk")
if [ -f "$inst/vantrel.exe" ]; then
  # Every file of the folder is installed, byte for byte.
  (cd "$out/Vantrel" && find . -type f) | while read -r f; do
    cmp -s "$out/Vantrel/$f" "$inst/$f" || echo "$f"
  done >"$work/install-diff"
  [ -s "$work/install-diff" ] && fail "installed files differ: $(head -5 "$work/install-diff" | tr '\n' ' ')"
  [ -f "$inst/uninstall.exe" ] || fail "no uninstaller in $inst"
  [ -f "$menu" ] || fail "no Start-menu entry at $menu"
  wine64 reg query "$uninstall_key" /v UninstallString >/dev/null 2>&1 || fail "no uninstall entry"
  installed_exe=$inst/vantrel.exe
  echo "installed into $inst with a Start-menu entry and an uninstaller"
else
  fail "the installer put no vantrel.exe into $inst"
fi
fi

if [[ $stages == *" window "* ]]; then
step "the window under Wine on Xvfb against bwBASIC ($([ "$installed_exe" = "$out/Vantrel/vantrel.exe" ] && echo "the folder's program" || echo "the installed program"))"
# A fresh Wine server: nothing the test programs left running is in the way.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
bash "$root/tests/windows/window.sh" "$root" "$installed_exe" || fail "window session"
fi

if [[ $stages == *" installer "* ]] && [ -f "$inst/uninstall.exe" ]; then
step "the uninstaller under Wine (silent)"
wineserver -k 2>/dev/null || true
wine64 "$inst/uninstall.exe" /S /CurrentUser || fail "the uninstaller failed"
# The uninstaller runs from a copy of itself: wait until it is done.
wineserver -w 2>/dev/null || true
for _ in $(seq 1 50); do [ -e "$inst" ] || break; sleep 0.2; done
if [ -e "$inst" ]; then fail "left after uninstalling: $(find "$inst" | head -5 | tr '\n' ' ')"; fi
[ -e "$menu" ] && fail "the Start-menu entry is left"
wine64 reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall entry is left"
echo "uninstalled: no files, no Start-menu entry, no uninstall entry left"
fi

step "result"
if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all Windows tests passed"
