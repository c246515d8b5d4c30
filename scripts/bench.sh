#!/usr/bin/env bash
# Runs the benchmark programs under Wine as the tests run: a private Xvfb display, the
# private Wine prefix, the fonts configuration of the window tests. Build first (the test
# command does, or `cmake --build build --target bench_control ...`).
#   bash scripts/bench.sh [BUILD] [PROGRAM...]   (default: build, every program in bench/)
# The program, the wineserver and the X server answer each other at nearly every window
# call. On one processor such a round trip costs a switch of process; spread over several
# it also costs waking an idle processor, which on a virtual machine takes 50 to 150 us and
# changes from run to run, so that a keystroke's dozen round trips measure the machine more
# than the program. The benchmarks therefore run on one processor (the last, or
# KX_BENCH_CPU=N), with their own Wine prefix and server; KX_BENCH_CPU=all spreads them.
set -euo pipefail
if [ "${KX_BENCH_CPU:-}" != all ] && [ -z "${KX_BENCH_PINNED:-}" ]; then
  cpu="${KX_BENCH_CPU:-$(($(nproc --all) - 1))}"
  KX_BENCH_PINNED="$cpu" exec taskset -c "$cpu" bash "$0" "$@"
fi
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$HERE/build}"
[ $# -gt 0 ] && shift
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  programs=(bench_control bench_layout bench_rtf bench_clipboard bench_textfile bench_runs image_bench)
fi

export QUELVIN_WINEPREFIX="${QUELVIN_WINEPREFIX:-${QUELVIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quelvin}/wine-bench}"
source "$HERE/scripts/wine-env.sh"
kx_start_display
trap kx_stop_display EXIT
kx_prepare_prefix
export FONTCONFIG_FILE="$HERE/tests/window/fonts-aliased.conf"

where="all of them"
[ -n "${KX_BENCH_PINNED:-}" ] && where="processor $KX_BENCH_PINNED only"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc --all) processors; run on $where"
for p in "${programs[@]}"; do
  exe="$BUILD/bench/$p.exe"
  if [ ! -f "$exe" ]; then
    echo "$p: not built ($exe)" >&2
    continue
  fi
  echo "== $p"
  wine "$exe" 2>&1 | grep -v '^[0-9a-f]*:fixme:' || true
done
