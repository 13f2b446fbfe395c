#!/usr/bin/env bash
# What "cmake --install" puts under a prefix: the program and its manual page, nothing built
# for the tests (this runs on the test build, which has them all).
# Usage: install.sh <build folder>
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
installed=$(cd "$prefix" && find . ! -type d | sort)
expected=$'./bin/tavelon\n./share/man/man1/tavelon.1'
if [ "$installed" != "$expected" ]; then
  echo "cmake --install put these files under the prefix:" >&2
  echo "$installed" >&2
  echo "expected:" >&2
  echo "$expected" >&2
  exit 1
fi
test -x "$prefix/bin/tavelon"
echo "cmake --install puts bin/tavelon and share/man/man1/tavelon.1 under the prefix, nothing else"
