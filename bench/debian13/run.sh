#!/usr/bin/env bash
# The listings on Debian 13's desktops (KWin 6, Mutter 48, sway 1.10, labwc 0.8) against each
# desktop's own tool and /bin/true, in paired runs: the product built here, run in the Debian
# 13 root the tests use (scripts/debian13-root), by bench/debian13/listings.sh. Needs root.
# RUNS pairs (default 300).
set -euo pipefail
REPO=$(cd "$(dirname "$0")/../.." && pwd)
cd "$REPO"
source scripts/packages.sh
scripts/install-packages "${PRODUCT_PACKAGES[@]}" "${DEBIAN13_ROOT_PACKAGES[@]}"
scripts/debian13-root
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target tavelon >/dev/null
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
tests/debian13/in-root.sh "$REPO" -- /usr/bin/env RUNS="${RUNS:-300}" bash bench/debian13/listings.sh
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
