#!/usr/bin/env bash
# The product's start-up: an ordinary dynamically linked program with one C library, the
# shared one, and every shared library it names is mapped on every run; so it names none but
# the C library (libstdc++ and the X libraries linked in; libsystemd loaded only by runs that
# reach a session bus). Usage: libc-only.sh <program>
set -euo pipefail
if ! readelf -l "$1" | grep -q 'Requesting program interpreter'; then
  echo "$1 is not a dynamically linked program" >&2
  exit 1
fi
needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if ! grep -q -x libc.so.6 <<<"$needed"; then
  echo "$1 does not use the shared C library" >&2
  exit 1
fi
others=$(grep -v -x -e libc.so.6 -e ld-linux-x86-64.so.2 <<<"$needed" || true)
if [ -n "$others" ]; then
  echo "$1 names more than the C library: $others" >&2
  exit 1
fi
echo "$1 is dynamically linked and names no shared library but the C library"
