#!/usr/bin/env bash
# The KDE listing's speed: build/tavelon (full listing, catalogue included) against
# `kscreen-doctor -o` on the same kwin_wayland --virtual with two outputs, on a private
# XDG_RUNTIME_DIR (paired runs, bench/x11/paired.py); and the Wayland messages of one listing
# from WAYLAND_DEBUG. Needs root (KWin runs from a copy of its binary, as the tests do).
set -euo pipefail
# shellcheck source=bench/kde/session.sh
source "$(dirname "$0")/session.sh" 2
RUNS=${RUNS:-300}

echo "requests of one listing (tavelon, from WAYLAND_DEBUG):"
WAYLAND_DEBUG=1 build/tavelon 2>&1 >/dev/null | grep -oE ' -> [a-z_0-9]+@[0-9]+\.[a-z_]+' | sed -E 's/@[0-9]+//' |
  sort | uniq -c | sed 's/^/  /'

echo "full listing against kscreen-doctor -o, kwin_wayland --virtual with two outputs:"
python3 bench/x11/paired.py "$RUNS" "build/tavelon" "kscreen-doctor -o"

echo "what the KDE service adds to the program's start (tavelon /H against the full listing):"
python3 bench/x11/paired.py "$RUNS" "build/tavelon /H" "build/tavelon"
