#!/usr/bin/env bash
# The KDE listing's speed: build/tavelon (full listing, catalogue included) against
# `kscreen-doctor -o` on the same kwin_wayland --virtual with two outputs, on a private
# XDG_RUNTIME_DIR (paired runs, bench/x11/paired.py); and the Wayland messages of one listing
# from WAYLAND_DEBUG. Needs root (KWin runs from a copy of its binary, as the tests do).
set -euo pipefail
REPO=$(cd "$(dirname "$0")/../.." && pwd)
cd "$REPO"
scripts/install-packages python3 kwin-wayland qtwayland5 libkf5screen-bin
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target tavelon >/dev/null
RUNS=${RUNS:-300}

folder=$(mktemp -d)
mkdir -m 700 "$folder/runtime" "$folder/home"
# KWin 5.27 uses its own Qt platform plugin only in a program named kwin_wayland.
cp /usr/bin/kwin_wayland "$folder/kwin_wayland"
env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$folder/runtime" HOME="$folder/home" \
  KWIN_COMPOSE=Q "$folder/kwin_wayland" --virtual --width 1024 --height 768 --output-count 2 --no-lockscreen \
  --socket bench-kwin "touch $folder/ready" >"$folder/kwin.log" 2>&1 &
kwin=$!
trap 'kill $kwin 2>/dev/null; wait $kwin 2>/dev/null; rm -rf "$folder"' EXIT
for _ in $(seq 300); do [ -e "$folder/ready" ] && break; sleep 0.1; done
[ -e "$folder/ready" ] || { echo "kwin_wayland did not start" >&2; cat "$folder/kwin.log" >&2; exit 1; }

unset DISPLAY DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR="$folder/runtime" WAYLAND_DISPLAY=bench-kwin QT_QPA_PLATFORM=wayland HOME="$folder/home"

echo "requests of one listing (tavelon, from WAYLAND_DEBUG):"
WAYLAND_DEBUG=1 build/tavelon 2>&1 >/dev/null | grep -oE ' -> [a-z_0-9]+@[0-9]+\.[a-z_]+' | sed -E 's/@[0-9]+//' |
  sort | uniq -c | sed 's/^/  /'

echo "full listing against kscreen-doctor -o, kwin_wayland --virtual with two outputs:"
python3 bench/x11/paired.py "$RUNS" "build/tavelon" "kscreen-doctor -o"

echo "what the KDE service adds to the program's start (tavelon /H against the full listing):"
python3 bench/x11/paired.py "$RUNS" "build/tavelon /H" "build/tavelon"
