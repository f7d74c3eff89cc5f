#!/bin/sh
# Runs a Windows program under wine for the build's tests: wine ARGS...
# wine now and then fails to start a program at all, with status 1 and
# nothing written (about once in two thousand starts on two busy cores, a
# plain "hello" program too). Such a start is tried again, twice at most; a
# program that wrote anything keeps its status. Its two streams are held
# until it ends, so their interleaving is lost.
out=$(mktemp) && err=$(mktemp) || exit 125
trap 'rm -f "$out" "$err"' EXIT
attempt=1
while :; do
  wine "$@" >"$out" 2>"$err"
  status=$?
  if [ "$status" -ne 1 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$attempt" -ge 3 ]; then
    cat "$out"
    cat "$err" >&2
    exit "$status"
  fi
  attempt=$((attempt + 1))
done
