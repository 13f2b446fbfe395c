#!/usr/bin/env bash
# The manual page: both formatters read it without a single warning, and OPTIONS has an entry
# for every switch the program reads (the letters src/ passes to SwitchPresent, ActionValue
# and DeviceValue, and the profile letters it reads in a loop). Usage: manual.sh <source folder>
set -euo pipefail
page="$1/docs/tavelon.1"
failures=0

for check in "groff -man -ww -z" "mandoc -T lint -W style"; do
  # shellcheck disable=SC2086
  if ! report=$($check "$page" 2>&1) || [ -n "$report" ]; then
    echo "$check $page:" >&2
    echo "$report" >&2
    failures=$((failures + 1))
  fi
done

letters=$({
  grep -rhoE "(SwitchPresent|ActionValue|DeviceValue)\('[A-Z]'\)" "$1/src" | sed -E "s/.*'([A-Z])'.*/\1/"
  grep -rhoE 'ProfileLetters = "[A-Z]+"' "$1/src" | sed -E 's/.*"([A-Z]+)"/\1/' | fold -w1
} | sort -u)
[ -n "$letters" ] || { echo "no switch found in $1/src" >&2; exit 1; }
options=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page")
for letter in $letters; do
  if ! grep -A1 -x '.TP' <<<"$options" | grep -q -E "^\.BI? /$letter( |$)"; then
    echo "OPTIONS in $page has no entry for /$letter" >&2
    failures=$((failures + 1))
  fi
done
echo "switches the program reads: $(tr '\n' ' ' <<<"$letters")"
[ "$failures" -eq 0 ]
