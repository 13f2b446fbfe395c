#!/usr/bin/env bash
# What a rotation and turning an output off and on cost against a size change, on headless
# sway 1.10 with three outputs in a row (HEADLESS-1 1024x768 at the origin, HEADLESS-2
# 800x600 beside it, HEADLESS-3 after), each change made on the middle one by the product
# built here (bench/wayland/changes.py: rounds of each kind there and back, and /bin/true, the
# share above the floor). Sway 1.7 (Debian 12) reports its headless outputs off through the
# output manager, so the runs are made in the Debian 13 root the tests use
# (scripts/debian13-root); on Debian 13 here. Needs root. RUNS rounds (default 200).
set -euo pipefail
REPO=$(cd "$(dirname "$0")/../.." && pwd)
cd "$REPO"
RUNS=${RUNS:-200}
if [ "${1:-}" != --in-root ]; then
  source scripts/packages.sh
  scripts/install-packages "${PRODUCT_PACKAGES[@]}" "${DEBIAN13_ROOT_PACKAGES[@]}"
  scripts/debian13-root
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j2 --target tavelon >/dev/null
  echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  tests/debian13/in-root.sh "$REPO" -- /usr/bin/env RUNS="$RUNS" bash bench/wayland/changes.sh --in-root
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit
fi

# Inside the root: sway refuses root, so it and the runs are user 65534's, on a runtime
# folder of its own.
folder=$(mktemp -d)
chmod 755 "$folder"
sway_pid=
trap 'if [ -n "$sway_pid" ]; then kill "$sway_pid" 2>/dev/null || true; wait "$sway_pid" 2>/dev/null || true; fi
  rm -rf "$folder"' EXIT
mkdir -m 700 "$folder/runtime"
chown 65534:65534 "$folder/runtime"
printf 'output HEADLESS-1 mode 1024x768 position 0 0\noutput HEADLESS-2 mode 800x600 position 1024 0\noutput HEADLESS-3 position 1824 0\n' \
  >"$folder/sway.config"
chmod 644 "$folder/sway.config"
env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$folder/runtime" HOME="$folder" \
  WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=3 WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  setpriv --reuid=65534 --regid=65534 --clear-groups sway -c "$folder/sway.config" >"$folder/sway.log" 2>&1 &
sway_pid=$!
socket=
for _ in $(seq 200); do
  socket=$(find "$folder/runtime" -maxdepth 1 -type s -name 'wayland-*' -printf '%f\n' | head -1)
  [ -n "$socket" ] && break
  sleep 0.1
done
[ -n "$socket" ] || { echo "sway made no socket:" >&2; tail -n 20 "$folder/sway.log" >&2; exit 1; }
sleep 1
echo "sway $(sway --version | grep -oE '[0-9]+\.[0-9]+(\.[0-9]+)?' | head -1), $RUNS rounds:"
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$folder/runtime" WAYLAND_DISPLAY="$socket" \
  setpriv --reuid=65534 --regid=65534 --clear-groups python3 bench/wayland/changes.py "$RUNS" build/tavelon HEADLESS-2
