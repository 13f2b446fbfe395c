#!/usr/bin/env bash
# Start-up of the product at two revisions: each built as scripts/tavelon builds it, in a
# worktree of its own, stripped, then timed with /? against /bin/true (above-floor.py).
# Usage: bench/startup/run.sh OLD-REVISION [NEW-REVISION, default HEAD] [ROUNDS, default 24]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
declare -A revisions=([old]=${1:?an older revision to compare with} [new]=${2:-HEAD})
rounds=${3:-24}
work=$(mktemp -d)
cleanup() {
  git -C "$root" worktree remove --force "$work/old" 2>/dev/null || true
  git -C "$root" worktree remove --force "$work/new" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

for side in old new; do
  revision=${revisions[$side]}
  git -C "$root" worktree add --detach --quiet "$work/$side" "$revision"
  cmake -S "$work/$side" -B "$work/$side/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$work/$side/build" -j"$(nproc)" --target tavelon >/dev/null
  strip -o "$work/$side.tavelon" "$work/$side/build/tavelon"
  echo "$side $(git -C "$root" rev-parse --short "$revision"): $(size "$work/$side.tavelon" | awk 'NR == 2 {print "text", $1, "data", $2}'), $(readelf -r "$work/$side.tavelon" | grep -c R_X86_64_RELATIVE) relative relocations"
done
python3 "$here/above-floor.py" "$rounds" "$work/old.tavelon" "$work/new.tavelon"
