#!/usr/bin/env bash
# The product starts no thread: every wait it has (a connect, a connection's setup, a reply)
# is bounded on its one thread, so it imports nothing that starts another. A thread costs
# every run its start (a stack, the allocator's arena for it) before the server is asked.
# Usage: no-thread.sh <program>
set -euo pipefail
imports=$(readelf --dyn-syms -W "$1" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }')
starters=$(grep -x -E 'pthread_create|thrd_create|clone|clone3' <<<"$imports" || true)
if [ -n "$starters" ]; then
  echo "$1 imports what starts a thread: $(paste -sd' ' <<<"$starters")" >&2
  exit 1
fi
echo "$1 imports nothing that starts a thread"
