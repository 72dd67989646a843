#!/usr/bin/env bash
# Installs what building, running and testing Vantrel needs, with apt-get,
# when it is missing. Usage: scripts/deps.sh [run|test|bench|format]
# The font packages are the sources the font tests check the built-in faces
# against, and what tools/fonts/make-fonts.sh converts.
set -euo pipefail

want=${1:-test}
packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev qt6-multimedia-dev libgl-dev libxkbcommon-dev)
# The demo host (scripts/demo.sh): bwBASIC behind socat, stopped with pgrep's
# help; socat makes the tests' serial devices too.
packages+=(bwbasic socat procps)
if [ "$want" = test ] || [ "$want" = bench ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev libx11-dev xvfb xauth xdotool x11-utils imagemagick xclip
    clang libclang-rt-dev fonts-pc fonts-pc-extra fonts-terminus-otb
    # The file-transfer peer (sx, rx) and the tests' fault relay.
    lrzsz python3
    # A peer that stops answering: a firewall rule in a network namespace of the test's own.
    nftables iproute2 util-linux)
fi
# The source formatter (scripts/format.sh).
if [ "$want" = format ]; then
  packages=(clang-format)
fi
# The terminals the window's benchmarks measure beside Vantrel.
if [ "$want" = bench ]; then
  packages+=(xterm rxvt-unicode stterm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
  echo "Vantrel needs these packages, and this machine has no apt-get to install them:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  echo "Install them (or your system's equivalents) and run this command again." >&2
  exit 1
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    sudo="sudo"
  else
    echo "Vantrel needs these packages; run as root or install sudo:" >&2
    printf '  %s\n' "${missing[@]}" >&2
    exit 1
  fi
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
