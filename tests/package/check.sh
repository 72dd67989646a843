#!/usr/bin/env bash
# Checks a built Debian package as a distribution would, then installs it on
# this machine, runs both programs from the installed paths and removes it.
#   bash tests/package/check.sh build-package/vantrel_<version>_<arch>.deb
# The install step needs root (or sudo) and is skipped when a vantrel package
# is installed already, so that a developer's own install is left alone.
set -euo pipefail
deb=$(realpath "$1")
fail() { echo "package check: $*" >&2; exit 1; }
step() { printf '== %s\n' "$*"; }

step "lintian"
report=$(lintian --pedantic --display-info "$deb" "${deb%.deb}.changes" 2>&1 | grep -v 'running with root privileges' || true)
[ -n "$report" ] && printf '%s\n' "$report"
if grep -q '^E: ' <<<"$report"; then fail "lintian reports errors"; fi

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
step "desktop-file-validate"
desktop-file-validate "$tree"/usr/share/applications/*.desktop
step "appstreamcli validate"
appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml
step "man pages"
for page in "$tree"/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
if dpkg-query -W -f='${Status}' vantrel 2>/dev/null | grep -q "install ok installed"; then
  echo "package check: vantrel is installed on this machine already; install test skipped"
  exit 0
fi
step "install"
# apt-get brings the package's dependencies; an old package list is renewed once.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$deb" >/dev/null ||
  { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$deb" >/dev/null; }
files=$(dpkg-query -L vantrel | while read -r f; do if [ -f "$f" ]; then echo "$f"; fi; done)
removed=0
remove() {
  if [ "$removed" = 1 ]; then return; fi
  removed=1
  DEBIAN_FRONTEND=noninteractive $sudo apt-get remove --purge -y -qq vantrel >/dev/null
}
trap 'remove; rm -rf "$tree"' EXIT

version=$(dpkg-deb -f "$deb" Version)
out=$(/usr/bin/vantrel --version)
[ "$out" = "vantrel $version" ] || fail "vantrel --version said '$out'"
/usr/bin/vantrel-render --help | grep -q -- '--png' || fail "vantrel-render --help"
# The picture module comes from the installed module folder.
printf '\033[1;33mHELLO\r\n\020LINE 0 0 100 100\r\n' | QT_QPA_PLATFORM=offscreen /usr/bin/vantrel-render --png "$tree/x.png" -
[ -s "$tree/x.png" ] || fail "vantrel-render --png from the installed paths"
man -w vantrel >/dev/null && man -w vantrel-render >/dev/null || fail "man pages not found by man"
echo "installed: $(printf '%s\n' "$files" | wc -l) files; vantrel --version and vantrel-render --help and --png ran"

step "remove"
remove
left=$(printf '%s\n' "$files" | while read -r f; do if [ -e "$f" ]; then echo "$f"; fi; done)
[ -z "$left" ] || fail "left after removal: $left"
if dpkg-query -W -f='${Status}' vantrel 2>/dev/null | grep -q "ok installed"; then fail "still installed after removal"; fi
echo "package check: passed"
