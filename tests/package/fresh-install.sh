#!/usr/bin/env bash
# On a fresh Debian root, as root (/work/shared/tools/fresh-machine runs it there): builds the
# Debian package with the Build-Depends debian/control names and nothing else of the
# project's, installs it with apt-get, checks that the program and its manual page work, purges
# it and checks that nothing of it is left.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/packages.sh
# man-db to look the page up; git for build-package.sh's copy of the tree.
scripts/install-packages "${PACKAGE_TEST_PACKAGES[@]}" man-db git
# The package's own Build-Depends, read from debian/control: one missing there fails the
# build here.
DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q --no-install-recommends ./ >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tests/package/build-package.sh . "$work"
deb=$(ls "$work"/tavelon_*.deb)

DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >/dev/null
echo "installed: $(dpkg-query -W -f='${Package} ${Version} ${db:Status-Status}' tavelon)"
[ "$(command -v tavelon)" = /usr/bin/tavelon ]
usage=$(tavelon /H | tr -d '\r')
echo "$usage"
grep -q '^Usage: Tavelon.exe /H -    This help$' <<<"$usage"
# The version the program names is the package's.
version=$(tavelon --version | tr -d '\r')
echo "tavelon --version: $version"
[ "$version" = "tavelon $(dpkg-query -W -f='${Version}' tavelon)" ]
page=$(man -w tavelon)
echo "man -w tavelon: $page"
[ "$page" = /usr/share/man/man1/tavelon.1.gz ]
MANWIDTH=80 man -P cat tavelon 2>/dev/null | grep -q '^DISPLAY SERVICES$'

# Everything the package put in place that is not a folder, before the purge.
files=$(dpkg -L tavelon | while read -r path; do if [ ! -d "$path" ]; then echo "$path"; fi; done)
echo "the package's files: $(tr '\n' ' ' <<<"$files")"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q tavelon >/dev/null
left=0
while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then echo "left after the purge: $path" >&2; left=1; fi
done <<<"$files"
for folder in /usr/share/doc/tavelon; do
  if [ -e "$folder" ]; then echo "left after the purge: $folder" >&2; left=1; fi
done
# A purged package is not-installed; dpkg may also drop its record altogether.
if status=$(dpkg-query -W -f='${db:Status-Status}' tavelon 2>/dev/null); then
  echo "dpkg status after the purge: $status"
  if [ "$status" != not-installed ]; then left=1; fi
else
  echo "dpkg status after the purge: not-installed (dpkg keeps no record of tavelon)"
fi
if command -v tavelon >/dev/null || man -w tavelon >/dev/null 2>&1; then
  echo "tavelon or its manual page is still found" >&2
  left=1
fi
[ "$left" -eq 0 ]
echo "fresh-install: built, installed, used and purged without a trace"
