#!/bin/sh
# CTest's emulator for the Win32 test programs: runs WINE PROGRAM ARGS... with the
# program's output going through a file. Wine's own service processes (started by the
# first program that needs them) inherit the output handles and live on, and CTest would
# otherwise wait for them to close its pipe, long after the program ended.
wine="$1"
shift
out=$(mktemp "${TMPDIR:-/tmp}/kx-wine-run.XXXXXX") || exit 125
"$wine" "$@" >"$out" 2>&1 </dev/null &
pid=$!
trap 'kill "$pid" 2>/dev/null' INT TERM
wait "$pid"
status=$?
cat "$out"
rm -f "$out"
exit "$status"
