#!/usr/bin/env bash
# The test of the Wine runner's crash path: each case of crash_probe.exe crashes, and must
# end within seconds (no debugger waits for somebody at the screen) with the low byte of
# the access violation's code (0xC0000005) as its status, leave no debugger behind, and
# say in the log that it crashed.
#   crash_test.sh WINE PROBE
set -u
wine="$1"
probe="$2"
here="$(dirname "$0")"
. "$here/lane.sh"
failed=0
# A winedbg of this prefix (other prefixes on the machine are not ours to judge).
debuggers_here() {
  local pid
  for pid in $(pgrep winedbg); do
    tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}
check() { # case what-the-log-says
  local start end status log
  start=$(date +%s)
  log=$(timeout 60 sh "$here/wine-run.sh" "$wine" "$probe" --gtest_filter="$1" 2>&1)
  status=$?
  end=$(date +%s)
  printf '%s\n' "$log" | sed "s/^/  [$1] /"
  if [ "$status" != 5 ]; then
    echo "FAIL $1: status $status (want 5, from 0xC0000005)"; failed=1
  fi
  if [ $((end - start)) -gt 30 ]; then
    echo "FAIL $1: took $((end - start)) s"; failed=1
  fi
  if ! printf '%s\n' "$log" | grep -qF "$2"; then
    echo "FAIL $1: the log does not say \"$2\""; failed=1
  fi
  if debuggers_here; then
    echo "FAIL $1: a debugger was started"; failed=1
  fi
}
check Crash.InACase "[  CRASH   ] Crash.InACase: exception 0xC0000005"
check Crash.PastTheTestMain "wine-run: the program crashed"
[ $failed = 0 ] && echo "both crashes failed at once with their exception code"
exit $failed
