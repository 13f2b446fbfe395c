#!/usr/bin/env bash
# tavelon /Z on every kind of X server the tests use (Xorg dummy, Xvfb, Xephyr, Xvnc,
# XWayland under weston) against xrandr --current (the fair peer: neither probes the
# hardware), xrandr --query and bench/x11/probe.c (the same XCB requests from a dynamically
# linked C program that prints nothing) and /bin/true against xrandr --current (the floor of a
# dynamically linked program): the round trips of one run from strace, then paired runs
# (bench/x11/paired.py, the median of the per-pair ratios), and from the two ratios against
# xrandr --current what tavelon costs above the floor as a share of what xrandr --current
# costs above it. Needs root for Xorg; RUNS sets the number of pairs (default 200), KINDS the
# servers (default all five).
set -euo pipefail
REPO=$(cd "$(dirname "$0")/../.." && pwd)
cd "$REPO"
source scripts/packages.sh
scripts/install-packages strace python3 "${DUMMY_X_PACKAGES[@]}" "${X11_SERVER_TEST_PACKAGES[@]}"
source bench/x11/server.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target tavelon >/dev/null
probe="$bench_folder/xcb-probe"
cc -O2 -o "$probe" bench/x11/probe.c $(pkg-config --cflags --libs xcb xcb-randr)
runs=${RUNS:-200}

# The median per-pair ratio a line of paired.py states.
ratio_of() { sed -n 's/.*ratio median \([0-9.]*\).*/\1/p' <<<"$1"; }

for kind in ${KINDS:-xorg xvfb xephyr xvnc xwayland}; do
  start_kind "$kind"
  echo "$kind: round trips tavelon /Z $(round_trips build/tavelon /Z), xrandr --current $(round_trips xrandr --current), xrandr --query $(round_trips xrandr --query)"
  current=$(python3 bench/x11/paired.py "$runs" "build/tavelon /Z" "xrandr --current")
  echo "  $current"
  echo "  $(python3 bench/x11/paired.py "$runs" "build/tavelon /Z" "xrandr --query")"
  echo "  $(python3 bench/x11/paired.py "$runs" "build/tavelon /Z" "$probe")"
  # The floor: a dynamically linked program that does nothing.
  floor=$(python3 bench/x11/paired.py "$runs" "/bin/true" "xrandr --current")
  echo "  $floor"
  # What tavelon costs above the floor, as a share of what xrandr --current costs above it.
  awk -v a="$(ratio_of "$current")" -v t="$(ratio_of "$floor")" \
    'BEGIN { printf "  above the floor: (tavelon - true) / (xrandr --current - true) = %.3f\n", (a - t) / (1 - t) }'
done
