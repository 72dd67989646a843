#!/usr/bin/env bash
# The Windows build, made on Debian with MinGW-w64 and tested under Wine.
#   bash scripts/windows.sh          build build-windows/Vantrel/ and build-windows/Vantrel-win64.zip
#   bash scripts/windows.sh test     build, then run the Windows tests under Wine (Xvfb, offscreen)
#   bash scripts/windows.sh qt       only build the Qt for MinGW (once; later runs reuse it)
# Debian has no Qt for MinGW: qtbase of the host Qt's version comes from
# Debian's source package and is built once into VANTREL_QT_MINGW (default
# ~/.cache/vantrel/qt-mingw-<version>); the host's moc and rcc drive it.
# VANTREL_JOBS (default 6) and nice keep the long first build polite.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
what=${1:-build}
case "$what" in build | test | qt) ;; *) echo "usage: scripts/windows.sh [build|test|qt]" >&2; exit 2 ;; esac
jobs=${VANTREL_JOBS:-6}
out=$root/build-windows

# The test run also builds the Linux render tool and the corpus writer
# (libbenchmark, libvterm) to compare the two builds' output.
packages=(cmake ninja-build g++ pkg-config qt6-base-dev dpkg-dev g++-mingw-w64-x86-64-posix mingw-w64-tools
  binutils-mingw-w64-x86-64 nsis googletest libbenchmark-dev libvterm-dev wine64 socat xvfb xauth xdotool x11-utils
  imagemagick bwbasic procps util-linux mount)

step() { printf '\n== %s (%s)\n' "$*" "$(date +%T)"; }

version=$(sed -n 's/^project(Vantrel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
setup=Vantrel-$version-setup.exe
# Reproducible: the linker, strip and the archives take their time stamps
# from the last commit, not from the clock.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 1767225600)}
export SOURCE_DATE_EPOCH

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

deps() {
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    step "installing ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
qt_upstream=${qt_version%%+*}
qt_upstream=${qt_upstream%%-*}
qt_mingw=${VANTREL_QT_MINGW:-$HOME/.cache/vantrel/qt-mingw-$qt_upstream}
export VANTREL_QT_MINGW=$qt_mingw

# apt-get source needs a deb-src entry for the suite the host Qt came from.
source_entry() {
  if apt-get source --print-uris "qt6-base=$qt_version" >/dev/null 2>&1; then return; fi
  local codename uri
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  uri=$(grep -h -m1 -o 'http[^ ]*debian/\?$' /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null | head -1 || true)
  uri=${uri:-http://deb.debian.org/debian}
  step "adding a deb-src entry for $codename ($uri)"
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" "$codename" | $sudo tee /etc/apt/sources.list.d/vantrel-qt-src.sources >/dev/null
  $sudo apt-get update -qq
}

build_qt() {
  if [ -f "$qt_mingw/lib/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake" ]; then return; fi
  [ -n "$qt_upstream" ] || { echo "qt6-base-dev is not installed" >&2; exit 1; }
  source_entry
  local work=$HOME/.cache/vantrel/qt-mingw-work-$qt_upstream
  rm -rf "$work"
  mkdir -p "$work"
  step "fetching qtbase $qt_version"
  (cd "$work" && apt-get source -qq "qt6-base=$qt_version" >/dev/null)
  local src
  src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -1)
  mkdir -p "$work/build"
  step "configuring qtbase for MinGW"
  # Small: no tests, examples, SQL, OpenGL, D-Bus or ICU. The dfsg source has
  # no wintab headers, which tablet events need on Windows.
  (cd "$work/build" && "$src/configure" -prefix "$qt_mingw" -release -nomake tests -nomake examples \
    -xplatform win32-g++ -qt-host-path /usr \
    -no-opengl -no-dbus -no-icu -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -no-zstd \
    -no-feature-sql -no-feature-tabletevent -no-openssl \
    -- -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
       -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -G Ninja >configure.log 2>&1) \
    || { tail -40 "$work/build/configure.log" >&2; exit 1; }
  step "building qtbase (-j $jobs)"
  (cd "$work/build" && nice cmake --build . --parallel "$jobs" >build.log 2>&1) \
    || { grep -m20 -B2 -A8 'error' "$work/build/build.log" >&2; exit 1; }
  (cd "$work/build" && cmake --install . >install.log 2>&1)
  rm -rf "$work"
}

# GoogleTest for the Windows test programs, from Debian's googletest
# sources, into the same prefix.
build_gtest() {
  if [ -f "$qt_mingw/lib/cmake/GTest/GTestConfig.cmake" ]; then return; fi
  step "building GoogleTest for MinGW"
  local work
  work=$(mktemp -d)
  cmake -S /usr/src/googletest -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$qt_mingw" -Dgtest_disable_pthreads=OFF >/dev/null
  nice cmake --build "$work" --parallel "$jobs" >/dev/null
  cmake --install "$work" >/dev/null
  rm -rf "$work"
}

cross_configure() {  # build folder, then extra options
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DVANTREL_QT_MINGW="$qt_mingw" -DCMAKE_PREFIX_PATH="$qt_mingw" -DQT_HOST_PATH=/usr \
    -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
}

mingw_runtime=(/usr/lib/gcc/x86_64-w64-mingw32/12-posix/libstdc++-6.dll
  /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libgcc_s_seh-1.dll /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll)

# The folder a user unpacks: the two programs, the Qt DLLs and plugins they
# load, the MinGW runtime; everything stripped.
package() {
  local dist=$out/Vantrel
  step "packaging $dist"
  rm -rf "$dist" "$out/Vantrel-win64.zip"
  mkdir -p "$dist/platforms" "$dist/styles"
  cp "$out/build/vantrel.exe" "$out/build/tools/render/vantrel-render.exe" "$dist/"
  local m
  for m in Core Gui Widgets Network; do cp "$qt_mingw/bin/Qt6$m.dll" "$dist/"; done
  cp "$qt_mingw/plugins/platforms/qwindows.dll" "$qt_mingw/plugins/platforms/qoffscreen.dll" "$dist/platforms/"
  cp "$qt_mingw/plugins/styles/qwindowsvistastyle.dll" "$dist/styles/"
  cp "${mingw_runtime[@]}" "$dist/"
  # The licences of everything the folder carries (THIRD-PARTY.md says which).
  cp resources/FONTS-LICENSE "$dist/"
  cp LICENSE "$dist/LICENSE.txt"
  cp THIRD-PARTY.md "$dist/"
  cp -r licenses "$dist/"
  find "$dist" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
  # Every DLL a program or plugin imports is in the folder or part of Windows.
  local dll missing=0
  for dll in $(find "$dist" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-objdump -p {} + |
               sed -n 's/^\s*DLL Name: //p' | sort -u); do
    case "${dll,,}" in
      api-ms-win-*|kernel32.dll|user32.dll|gdi32.dll|advapi32.dll|shell32.dll|ole32.dll|oleaut32.dll|ws2_32.dll|\
      winmm.dll|msvcrt.dll|comdlg32.dll|imm32.dll|uxtheme.dll|dwmapi.dll|shlwapi.dll|version.dll|netapi32.dll|\
      userenv.dll|mpr.dll|iphlpapi.dll|dnsapi.dll|winspool.drv|crypt32.dll|secur32.dll|wtsapi32.dll|setupapi.dll|\
      d3d9.dll|d3d11.dll|dxgi.dll|dwrite.dll|d2d1.dll|authz.dll|bcrypt.dll|ncrypt.dll|comctl32.dll|shcore.dll|\
      gdiplus.dll|usp10.dll|rpcrt4.dll|wininet.dll|winhttp.dll|normaliz.dll) ;;
      *) [ -n "$(find "$dist" -maxdepth 1 -iname "$dll")" ] || { echo "missing from the folder: $dll" >&2; missing=1; } ;;
    esac
  done
  [ $missing -eq 0 ] || exit 1
  # The same tree gives the same bytes: fixed file times, a sorted list.
  find "$dist" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  # (Python's zipfile: libarchive's zip carries each file's access time.)
  (cd "$out" && python3 - "$SOURCE_DATE_EPOCH" <<'ZIP'
import os, sys, time, zipfile
stamp = time.gmtime(int(sys.argv[1]))[:6]
files = sorted(os.path.join(d, f) for d, _, fs in os.walk("Vantrel") for f in fs)
with zipfile.ZipFile("Vantrel-win64.zip", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for path in files:
        info = zipfile.ZipInfo(path.replace(os.sep, "/"), date_time=max(stamp, (1980, 1, 1, 0, 0, 0)))
        info.external_attr = 0o644 << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(path, "rb") as f:
            z.writestr(info, f.read(), compresslevel=9)
ZIP
  )
  installer
  du -sh "$dist" "$out/Vantrel-win64.zip" "$out/$setup"
}

# The NSIS installer of the same folder: every file listed for installing
# and for removing, so that the uninstaller leaves nothing it put there.
installer() {
  local dist=$out/Vantrel lists=$out/installer
  step "making the installer $setup"
  rm -rf "$lists" && mkdir -p "$lists"
  local f d rel win
  (cd "$dist" && find . -type f | LC_ALL=C sort) | while read -r f; do
    rel=${f#./}
    d=$(dirname "$rel")
    win=${rel//\//\\}
    if [ "$d" = . ]; then echo "SetOutPath \"\$INSTDIR\""; else echo "SetOutPath \"\$INSTDIR\\${d//\//\\}\""; fi
    echo "File \"$dist/$rel\""
    echo "Delete \"\$INSTDIR\\$win\"" >>"$lists/uninstalled-files.nsh"
  done >"$lists/installed-files.nsh"
  (cd "$dist" && find . -mindepth 1 -type d | LC_ALL=C sort -r) | while read -r d; do
    rel=${d#./}
    echo "RMDir \"\$INSTDIR\\${rel//\//\\}\""
  done >>"$lists/uninstalled-files.nsh"
  echo 'SetOutPath "$INSTDIR"' >>"$lists/installed-files.nsh"
  local version4
  version4=$(printf '%s.0.0.0' "$version" | cut -d. -f1-4)
  makensis -V2 -NOCD -DVERSION="$version" -DVERSION4="$version4" -DDIST="$dist" -DLISTS="$lists" \
    -DICON="$root/resources/icons/vantrel.ico" -DOUTFILE="$out/$setup" "$root/resources/windows/installer.nsi" >"$lists/makensis.log" ||
    { cat "$lists/makensis.log" >&2; exit 1; }
  touch -d "@$SOURCE_DATE_EPOCH" "$out/$setup"
}

build_app() {
  step "building Vantrel for Windows"
  cross_configure "$out/build" -DVANTREL_TESTS=OFF
  nice cmake --build "$out/build" --parallel "$jobs" --target vantrel vantrel-render
  package
}

deps
step "Qt $qt_upstream for MinGW in $qt_mingw"
build_qt
[ "$what" = qt ] && exit 0
build_app
[ "$what" = build ] && exit 0
build_gtest

step "building the test programs for Windows"
cross_configure "$out/tests" -DVANTREL_TESTS=ON
nice cmake --build "$out/tests" --parallel "$jobs"
step "building the Linux render tool and corpus writer to compare with"
cmake -S "$root" -B "$out/host" -G Ninja -DVANTREL_TESTS=OFF -DVANTREL_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
nice cmake --build "$out/host" --parallel "$jobs" --target vantrel-render vantrel-bench
exec bash "$root/tests/windows/run.sh" "$root" "$out" "$qt_mingw"
