#!/usr/bin/env bash
# Builds the Debian package the Debian way (dpkg-buildpackage, debhelper) in
# a clean copy of the committed tree, and leaves
# build-package/vantrel_<version>_<arch>.deb with its lintian report.
#   bash scripts/package.sh          build the package
#   bash scripts/package.sh check    build it, then check and install it (tests/package/check.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
what=${1:-build}
case "$what" in build | check) ;; *) echo "usage: scripts/package.sh [build|check]" >&2; exit 2 ;; esac

packages=(build-essential debhelper dpkg-dev fakeroot cmake ninja-build pkgconf qt6-base-dev qt6-serialport-dev
  qt6-multimedia-dev libgl-dev libxkbcommon-dev lintian desktop-file-utils appstream man-db git)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The version is the project's (CMakeLists.txt); debian/changelog must agree.
version=$(sed -n 's/^project(Vantrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
changelog_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
if [ "$version" != "$changelog_version" ]; then
  echo "debian/changelog is at $changelog_version, the project at $version: add a changelog entry" >&2
  exit 1
fi

# A clean copy: the tree's own files (committed or not, but not ignored),
# nothing of its builds.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/vantrel-$version"
git ls-files -z -co --exclude-standard | while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar -c --null -T - | tar -x -C "$work/vantrel-$version"
(
  cd "$work/vantrel-$version"
  # Reproducible: the file times and the build's dates come from the changelog.
  export SOURCE_DATE_EPOCH
  SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -S Timestamp)
  DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc -b
) >"$work/build.log" 2>&1 || { tail -n 60 "$work/build.log" >&2; echo "dpkg-buildpackage failed" >&2; exit 1; }

out=$root/build-package
rm -rf "$out"
mkdir -p "$out"
arch=$(dpkg --print-architecture)
mv "$work"/vantrel_"$version"_"$arch".deb "$work"/vantrel_"$version"_"$arch".buildinfo "$work"/vantrel_"$version"_"$arch".changes "$out"/
mv "$work"/vantrel-dbgsym_"$version"_"$arch".deb "$out"/ 2>/dev/null || true
cp "$work/build.log" "$out/build.log"
echo "package: build-package/vantrel_${version}_${arch}.deb"

if [ "$what" = check ]; then
  bash tests/package/check.sh "$out/vantrel_${version}_${arch}.deb"
fi
