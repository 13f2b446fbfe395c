#!/usr/bin/env bash
# Run inside the Debian 13 root by bench/debian13/run.sh: on each desktop in turn (KWin 6
# --virtual with two outputs, Mutter 48 headless with two virtual monitors on a private bus,
# sway 1.10 and labwc 0.8 headless with two outputs), the full listing against the desktop's
# own tool and /bin/true against that tool, in paired runs (bench/x11/paired.py), and what
# tavelon costs above the floor of a program that does nothing, as a share of what the tool
# costs above it: (tavelon - true) / (tool - true) from the two median ratios.
set -euo pipefail
cd "$(dirname "$0")/../.."
RUNS=${RUNS:-300}
folder=$(mktemp -d)
chmod 755 "$folder"
compositor=
stop_compositor() {
  if [ -n "$compositor" ]; then kill "$compositor" 2>/dev/null || true; wait "$compositor" 2>/dev/null || true; fi
  compositor=
}
source bench/mutter/session.sh
trap 'stop_compositor; stop_session; rm -rf "$folder"' EXIT

ratio_of() { sed -E 's/.*ratio median ([0-9.]+).*/\1/' <<<"$1"; }
# compare NAME TOOL...: the two paired runs and the share above the floor.
compare() {
  local name=$1; shift
  local tool="$*" listing floor
  echo "$name:"
  listing=$(python3 bench/x11/paired.py "$RUNS" "build/tavelon" "$tool")
  echo "  $listing"
  floor=$(python3 bench/x11/paired.py "$RUNS" "/bin/true" "$tool")
  echo "  $floor"
  awk -v a="$(ratio_of "$listing")" -v t="$(ratio_of "$floor")" -v tool="$tool" \
    'BEGIN { printf "  above the floor: (tavelon - true) / (%s - true) = %.3f\n", tool, (a - t) / (1 - t) }'
}
# wait_for FILE LOG: bounded; the log when it does not come.
wait_for() {
  for _ in $(seq 200); do [ -e "$1" ] && return; sleep 0.1; done
  echo "no $1:" >&2
  tail -n 20 "$2" >&2
  exit 1
}

# KWin 6 keeps its own Qt platform plugin only in a program named kwin_wayland.
mkdir -m 700 "$folder/kwin" "$folder/kwin/runtime" "$folder/kwin/home"
cp /usr/bin/kwin_wayland "$folder/kwin/kwin_wayland"
env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$folder/kwin/runtime" \
  HOME="$folder/kwin/home" KWIN_COMPOSE=Q "$folder/kwin/kwin_wayland" --virtual --width 1024 --height 768 \
  --output-count 2 --no-lockscreen --socket bench-kwin "touch $folder/kwin/ready" >"$folder/kwin/log" 2>&1 &
compositor=$!
wait_for "$folder/kwin/ready" "$folder/kwin/log"
(
  unset DISPLAY DBUS_SESSION_BUS_ADDRESS
  export XDG_RUNTIME_DIR="$folder/kwin/runtime" WAYLAND_DISPLAY=bench-kwin QT_QPA_PLATFORM=wayland HOME="$folder/kwin/home"
  compare "KWin $(kwin_wayland --version 2>/dev/null | awk '{print $2}')" kscreen-doctor -o
)
stop_compositor

start_bus mutter-bus
start_mutter
(
  unset DISPLAY WAYLAND_DISPLAY
  export DBUS_SESSION_BUS_ADDRESS=$bus_address
  compare "Mutter $(mutter --version | awk '{print $2; exit}')" gdbus call --session --dest org.gnome.Mutter.DisplayConfig \
    --object-path /org/gnome/Mutter/DisplayConfig --method org.gnome.Mutter.DisplayConfig.GetCurrentState
)
stop_session

# sway and labwc refuse root: user 65534 on a runtime folder of its own; the listings run as
# root on the same socket.
wlroots() {
  local name=$1; shift
  mkdir -m 700 "$folder/$name"
  chown 65534:65534 "$folder/$name"
  env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$folder/$name" HOME="$folder" \
    WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2 WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@" >"$folder/$name.log" 2>&1 &
  compositor=$!
  # The socket the compositor picked, then one more second for its outputs.
  local socket=
  for _ in $(seq 200); do
    socket=$(find "$folder/$name" -maxdepth 1 -type s -name 'wayland-*' -printf '%f\n' | head -1)
    [ -n "$socket" ] && break
    sleep 0.1
  done
  [ -n "$socket" ] || { echo "$name made no socket:" >&2; tail -n 20 "$folder/$name.log" >&2; exit 1; }
  sleep 1
  (
    unset DISPLAY DBUS_SESSION_BUS_ADDRESS
    export XDG_RUNTIME_DIR="$folder/$name" WAYLAND_DISPLAY=$socket
    compare "$name $("$1" --version 2>&1 | grep -oE '[0-9]+\.[0-9]+(\.[0-9]+)?' | head -1)" wlr-randr
  )
  stop_compositor
}
printf 'output HEADLESS-1 mode 1024x768 position 0 0\noutput HEADLESS-2 mode 800x600 position 1024 0\n' >"$folder/sway.config"
chmod 644 "$folder/sway.config"
wlroots sway sway -c "$folder/sway.config"
mkdir -m 755 "$folder/labwc-config"
wlroots labwc labwc -C "$folder/labwc-config"
