#!/usr/bin/env bash
# The wlroots listing's speed: build/tavelon (full listing, catalogue included) against
# wlr-randr on the same compositor (paired runs, bench/x11/paired.py): headless sway (run as
# user 65534, as sway refuses root) and the stand-in compositor with two heads of twenty
# modes each. Then what the order of the service choice costs: the product (Wayland output
# protocols first, then GNOME's bus) against a local build with the bus first, on GNOME
# Wayland (headless Mutter: its Wayland socket and its bus) and on a wlroots compositor with
# a session bus where Mutter is absent. Needs root.
set -euo pipefail
REPO=$(cd "$(dirname "$0")/../.." && pwd)
cd "$REPO"
source scripts/packages.sh
scripts/install-packages python3 sway wlr-randr mutter dbus xwayland libglib2.0-bin "${PRODUCT_PACKAGES[@]}" \
  "${TEST_PACKAGES[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target tavelon fake-compositor >/dev/null
RUNS=${RUNS:-300}

source bench/mutter/session.sh
bench_folder=$(mktemp -d)
chmod 755 "$bench_folder"
sway_pid=
compositor_pid=
stop_all() {
  local pid
  for pid in $sway_pid $compositor_pid; do kill "$pid" 2>/dev/null || true; done
  for pid in $sway_pid $compositor_pid; do wait "$pid" 2>/dev/null || true; done
  stop_session
  rm -rf "$bench_folder"
}
trap stop_all EXIT

# The same product with GNOME's bus asked before the Wayland registry, built aside.
mkdir "$bench_folder/bus-first"
cp -r CMakeLists.txt src protocols "$bench_folder/bus-first/"
perl -0pi -e 's/(  if \(wlroots::Available\(\)\) return Service::Wlroots;\n)(  if \(mutter::Available\(\)\) return Service::Mutter;\n)/$2$1/' \
  "$bench_folder/bus-first/src/platform/linux/LinuxDisplay.cpp"
grep -q 'Mutter;
  if (wlroots' "$bench_folder/bus-first/src/platform/linux/LinuxDisplay.cpp" || { echo "order not swapped" >&2; exit 1; }
cmake -S "$bench_folder/bus-first" -B "$bench_folder/bus-first/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$bench_folder/bus-first/build" -j2 --target tavelon >/dev/null
bus_first=$bench_folder/bus-first/build/tavelon

echo "full listing against wlr-randr, headless sway 1.7 with two outputs (as user 65534):"
mkdir -m 700 "$bench_folder/sway-runtime"
chown 65534:65534 "$bench_folder/sway-runtime"
printf 'output HEADLESS-1 mode 1024x768 position 0 0\noutput HEADLESS-2 mode 800x600 position 1024 0\n' \
  >"$bench_folder/sway.config"
chmod 644 "$bench_folder/sway.config"
env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$bench_folder/sway-runtime" \
  WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2 WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  setpriv --reuid=65534 --regid=65534 --clear-groups sway -c "$bench_folder/sway.config" >"$bench_folder/sway.log" 2>&1 &
sway_pid=$!
for _ in $(seq 200); do [ -S "$bench_folder/sway-runtime/wayland-1" ] && break; sleep 0.05; done
sleep 0.5
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$bench_folder/sway-runtime" WAYLAND_DISPLAY=wayland-1 \
  setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 bench/x11/paired.py "$RUNS" build/tavelon wlr-randr
echo "the floor: a program that does nothing (/bin/true) against wlr-randr on the same sway:"
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$bench_folder/sway-runtime" WAYLAND_DISPLAY=wayland-1 \
  setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 bench/x11/paired.py "$RUNS" /bin/true wlr-randr

echo "full listing against wlr-randr, the stand-in with two heads of twenty modes each:"
python3 - "$bench_folder/heads.json" <<'PY'
import json, sys
sizes = [(w, h) for w, h in [(3840, 2160), (2560, 1440), (1920, 1200), (1920, 1080), (1680, 1050), (1600, 900),
                             (1440, 900), (1280, 1024), (1280, 800), (1280, 720)]]
modes = [{"width": w, "height": h, "refresh_mhz": r} for w, h in sizes for r in (60000, 59940)]
heads = [{"name": f"DP-{i}", "description": f"Panel {i}", "position": [3840 * i, 0], "current_mode": 0,
          "modes": modes} for i in range(2)]
json.dump({"protocols": ["wlroots"], "outputs": heads}, open(sys.argv[1], "w"))
PY
mkdir -m 700 "$bench_folder/runtime"
XDG_RUNTIME_DIR="$bench_folder/runtime" build/tests/wayland/fake-compositor wayland-bench "$bench_folder/heads.json" \
  /dev/null &
compositor_pid=$!
for _ in $(seq 200); do [ -S "$bench_folder/runtime/wayland-bench" ] && break; sleep 0.05; done
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$bench_folder/runtime" WAYLAND_DISPLAY=wayland-bench \
  python3 bench/x11/paired.py "$RUNS" build/tavelon wlr-randr

echo "the choice on wlroots with a session bus where Mutter is absent: Wayland first against bus first:"
start_bus empty-bus
env -u DISPLAY XDG_RUNTIME_DIR="$bench_folder/runtime" WAYLAND_DISPLAY=wayland-bench \
  DBUS_SESSION_BUS_ADDRESS="$bus_address" python3 bench/x11/paired.py "$RUNS" build/tavelon "$bus_first"

echo "the choice on GNOME Wayland (headless Mutter, its Wayland socket and bus): Wayland first against bus first:"
start_bus mutter-bus
start_mutter
mutter_socket=$(cd "$session_folder/runtime" && ls | grep -E '^wayland-[0-9]+$' | head -1)
env -u DISPLAY XDG_RUNTIME_DIR="$session_folder/runtime" WAYLAND_DISPLAY="$mutter_socket" \
  DBUS_SESSION_BUS_ADDRESS="$bus_address" python3 bench/x11/paired.py "$RUNS" build/tavelon "$bus_first"
