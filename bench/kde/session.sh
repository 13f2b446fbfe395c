# Sourced by the KDE benchmarks: installs what they need, builds build/tavelon and starts
# kwin_wayland --virtual with $1 outputs of 1024x768 on a private XDG_RUNTIME_DIR, ended
# with the script. Sets $folder (the session's files) and the session's environment.
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$REPO"
scripts/install-packages python3 kwin-wayland qtwayland5 libkf5screen-bin
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target tavelon >/dev/null

folder=$(mktemp -d)
mkdir -m 700 "$folder/runtime" "$folder/home"
# KWin 5.27 uses its own Qt platform plugin only in a program named kwin_wayland.
cp /usr/bin/kwin_wayland "$folder/kwin_wayland"
env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$folder/runtime" HOME="$folder/home" \
  KWIN_COMPOSE=Q "$folder/kwin_wayland" --virtual --width 1024 --height 768 --output-count "$1" --no-lockscreen \
  --socket bench-kwin "touch $folder/ready" >"$folder/kwin.log" 2>&1 &
kwin=$!
trap 'kill $kwin 2>/dev/null; wait $kwin 2>/dev/null; rm -rf "$folder"' EXIT
for _ in $(seq 300); do [ -e "$folder/ready" ] && break; sleep 0.1; done
[ -e "$folder/ready" ] || { echo "kwin_wayland did not start" >&2; cat "$folder/kwin.log" >&2; exit 1; }

unset DISPLAY DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR="$folder/runtime" WAYLAND_DISPLAY=bench-kwin QT_QPA_PLATFORM=wayland HOME="$folder/home"
