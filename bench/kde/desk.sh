#!/usr/bin/env bash
# What a rotation and an off/on cost on KDE against a size change: each as a pair of runs
# that comes back to where it started (/R90 then /R0; /E0 then /E1; 1024x768 twice, the one
# size a virtual output has, which KWin still applies), paired runs (bench/x11/paired.py)
# on kwin_wayland --virtual with three outputs, and a pair of /bin/true as the floor. Prints
# each pair's cost above the floor as a share of the size change's. Needs root, as
# bench/kde/run.sh.
set -euo pipefail
# shellcheck source=bench/kde/session.sh
source "$(dirname "$0")/session.sh" 3
RUNS=${RUNS:-200}

# Each pair as one program, so that paired.py times the two runs together.
pair() {
  printf '#!/bin/sh\n%s >/dev/null && exec %s >/dev/null\n' "$2" "$3" >"$folder/$1"
  chmod +x "$folder/$1"
}
pair floor /bin/true /bin/true
pair size "build/tavelon /Q /D1 /X1024 /Y768" "build/tavelon /Q /D1 /X1024 /Y768"
pair rotation "build/tavelon /Q /D1 /R90" "build/tavelon /Q /D1 /R0"
pair offon "build/tavelon /Q /D1 /E0" "build/tavelon /Q /D1 /E1"
for name in size rotation offon; do "$folder/$name" || { echo "$name failed" >&2; exit 1; }; done

share() {  # the median ratio of a pair and of the floor, both against the size change
  python3 -c "import sys; a, f = map(float, sys.argv[1:]); print(f'{(a - f) / (1 - f):.3f}')" "$1" "$2"
}
ratio() {
  local line
  line=$(python3 bench/x11/paired.py "$RUNS" "$folder/$1" "$folder/size")
  echo "$line" >&2
  sed -E 's/.*ratio median ([0-9.]+).*/\1/' <<<"$line"
}
floor=$(ratio floor)
for name in rotation offon; do
  value=$(ratio "$name")
  echo "$name: $(share "$value" "$floor") of a size change's cost above the floor"
done
