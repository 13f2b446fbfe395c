#!/usr/bin/env bash
# Builds the Debian package, source and binary, from a copy of the source tree in a work
# folder of its own (never in the tree or its parent), and checks what it holds: lintian
# reports no error and no warning (source, package and debug symbols), the build log shows
# every hardening flag, the package holds the program and its manual page and depends on the
# C library, names the package's version, and debian/control asks for every package the
# product's build needs.
# Usage: build-package.sh <source folder> <work folder>; the work folder is emptied first and
# keeps the package afterwards.
set -euo pipefail
source_folder=$(cd "$1" && pwd)
work=$2
rm -rf "$work"
mkdir -p "$work/tavelon"
work=$(cd "$work" && pwd)

# The files git knows and the new ones it does not ignore, as they are in the tree: no build
# folder, no left-over of an earlier package build.
git -C "$source_folder" ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do
    if [ -e "$source_folder/$file" ]; then printf '%s\0' "$file"; fi
  done | tar -C "$source_folder" --null -T - -cf - | tar -C "$work/tavelon" -xf -

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Every package of the product's build is in Build-Depends (make and g++ come with
# build-essential).
source "$source_folder/scripts/packages.sh"
build_depends=$(sed -n '/^Build-Depends:/,/^[A-Z][A-Za-z-]*:/p' "$source_folder/debian/control" |
  sed -e 's/^Build-Depends://' -e '/^[A-Z][A-Za-z-]*:/d' | tr ',' '\n' | sed -e 's/[[(].*//' -e 's/ //g')
for package in "${PRODUCT_PACKAGES[@]}"; do
  case $package in make | g++) continue ;; esac
  grep -q -x -F "$package" <<<"$build_depends" || fail "debian/control: Build-Depends lacks $package"
done

echo "Building the package in $work"
if ! (cd "$work/tavelon" && nice dpkg-buildpackage -us -uc) >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log" >&2
  echo "FAIL: dpkg-buildpackage failed; the whole log is $work/build.log" >&2
  exit 1
fi
# Warnings do not fail a package build (a new compiler's new warning must not break one), but
# they are shown.
warnings=$(grep -E '^[^ :]+:[0-9]+:[0-9]+: warning: ' "$work/build.log" || true)
echo "compiler warnings in the package build: $(grep -c . <<<"$warnings" || true)"
if [ -n "$warnings" ]; then echo "$warnings"; fi
architecture=$(dpkg --print-architecture)
version=$(dpkg-parsechangelog -l "$work/tavelon/debian/changelog" -S Version)
changes="$work/tavelon_${version}_$architecture.changes"
deb="$work/tavelon_${version}_$architecture.deb"

# lintian warns, on standard error, when it runs as root (as CI runs everything); that line
# is no finding about the package. Tags are lines such as "W: tavelon: tag-name ...". Not
# --show-overrides: Debian 12's lintian then fails on the overridden tags too.
lintian_status=0
lintian --fail-on error,warning --info --display-info --pedantic "$changes" >"$work/lintian.txt" 2>&1 ||
  lintian_status=$?
if ! grep -v -x -F 'running with root privileges is not recommended!' "$work/lintian.txt"; then
  echo "lintian: no tag at all, pedantic ones included"
fi
if [ "$lintian_status" -ne 0 ] || grep -q -E '^[EW]: ' "$work/lintian.txt"; then
  fail "lintian reports an error or a warning (exit status $lintian_status)"
fi

# Every compile and link line carries dpkg-buildflags' hardening flags, bindnow included (PIE
# is the compiler's default on Debian, so no -fPIE is there to look for).
if ! blhc --bindnow "$work/build.log"; then fail "blhc: hardening flags missing from the build"; fi

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/tavelon ./usr/share/man/man1/tavelon.1.gz; do
  grep -q -x -F "$path" <<<"$contents" || fail "the package lacks ${path#.}"
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -q -E '(^|, *)libc6( |,|$)' <<<"$depends" || fail "Depends lacks libc6: $depends"
# The program in the package names the package's version.
dpkg-deb -x "$deb" "$work/unpacked"
named=$("$work/unpacked/usr/bin/tavelon" --version | tr -d '\r')
echo "tavelon --version: $named"
[ "$named" = "tavelon $version" ] || fail "tavelon --version says \"$named\", the package is $version"

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "Package $deb built and checked"
