#!/usr/bin/env bash
# Runs the Win32 ctest of a built tree again and again as a clean clone's test command
# runs it: each run on new X displays with new Wine servers (new lanes, see
# scripts/wine-env.sh), in declared order (CTest's cost data removed), and by default
# beside one busy loop per processor. Prints a line per run: passed or failed, the
# failures, its time and the load average. With two build folders (of two clones) the two
# runs of each round go at once, each in its own lanes, as two CI jobs on one machine.
#
#   bash scripts/repeat-tests.sh [-n RUNS] [-j JOBS] [--idle | --busy N] BUILD [BUILD2]
#
# RUNS defaults to 10, JOBS to 4; --idle leaves out the busy loops, --busy N runs N of them
# (on the first N processors, so that a benchmark pinned to the last one keeps it). Build first (the test
# command does). Each run's log: BUILD/repeat/run-K.log.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs=10
jobs=4
busy=$(nproc)
builds=()
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs=$2; shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    --idle) busy=0; shift ;;
    --busy) busy=$2; shift 2 ;;
    *) builds+=("$(cd "$1" && pwd)"); shift ;;
  esac
done
[ ${#builds[@]} -ge 1 ] && [ ${#builds[@]} -le 2 ] || { sed -n 2,13p "$0"; exit 2; }

source "$HERE/scripts/wine-env.sh"
kx_start_display
kx_prepare_prefix

loops=()
stop() {
  [ ${#loops[@]} -gt 0 ] && kill "${loops[@]}" 2>/dev/null
  local b
  for b in "${builds[@]}"; do kx_stop_lanes_in "$b/lanes"; done
  kx_stop_display
}
trap stop EXIT
for cpu in $(seq 0 $((busy - 1))); do
  taskset -c "$cpu" bash -c 'while :; do :; done' &
  loops+=($!)
done

# One run in BUILD; prints its line.
one_run() {
  local build=$1 k=$2 log start status summary failures
  mkdir -p "$build/repeat"
  log="$build/repeat/run-$k.log"
  rm -f "$build/Testing/Temporary/CTestCostData.txt"
  start=$(date +%s)
  (
    kx_start_lanes "$jobs" "$build/lanes" || exit 1
    cd "$build" && ctest --output-on-failure -j"$jobs" --resource-spec-file "$KX_LANES/resources.json"
    status=$?
    kx_stop_lanes
    exit $status
  ) > "$log" 2>&1
  status=$?
  summary=$(grep -E 'tests passed|tests failed' "$log" | tail -n1)
  failures=$(sed -n '/The following tests FAILED/,$p' "$log" | grep -E '^\s+[0-9]+ - ' | sed 's/^\s*[0-9]* - //' | tr '\n' ';')
  printf 'run %d in %s: %s; %s in %d s, load %s%s\n' "$k" "$build" \
    "$([ $status = 0 ] && echo passed || echo FAILED)" "${summary:-no summary}" $(($(date +%s) - start)) \
    "$(cut -d' ' -f1-3 /proc/loadavg)" "${failures:+; failed: $failures}"
  return $status
}

echo "$runs runs at -j$jobs of ${builds[*]}; $busy busy loops on $(nproc) processors"
bad=0
for k in $(seq 1 "$runs"); do
  pids=()
  for b in "${builds[@]}"; do
    one_run "$b" "$k" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || bad=$((bad + 1)); done
done
echo "$bad of $((runs * ${#builds[@]})) runs failed"
[ $bad = 0 ]
