#!/bin/sh
# CTest's emulator for the Win32 test programs: runs WINE PROGRAM ARGS... with the
# program's output going through a file. Wine's own service processes (started by the
# first program that needs them) inherit the output handles and live on, and CTest would
# otherwise wait for them to close its pipe, long after the program ended.
#
# When Wine itself dies of SIGSEGV (status 139: the Unix side of the loader, not a fault
# in the program, which Wine reports as a Windows exception and an exit code of its own),
# the program is run once more and the log says so.
#
# A program that crashes ends at once (the prefix has no automatic debugger): Wine gives
# the exception code as its status, of which the shell sees the low byte; the log says so.
. "$(dirname "$0")/lane.sh"
wine="$1"
shift
out=$(mktemp "${TMPDIR:-/tmp}/kx-wine-run.XXXXXX") || exit 125
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null' INT TERM
for attempt in 1 2; do
  "$wine" "$@" >"$out" 2>&1 </dev/null &
  pid=$!
  wait "$pid"
  status=$?
  cat "$out"
  [ "$status" = 139 ] && [ "$attempt" = 1 ] || break
  echo "wine-run: Wine itself ended with SIGSEGV (status 139); running the program once more"
done
if grep -q '^wine: Unhandled' "$out" 2>/dev/null; then
  echo "wine-run: the program crashed (status $status, the low byte of its exception code)"
fi
rm -f "$out"
exit "$status"
