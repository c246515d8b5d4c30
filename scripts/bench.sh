#!/usr/bin/env bash
# Runs the benchmark programs under Wine as the tests run: a private Xvfb display, the
# private Wine prefix, the fonts configuration of the window tests. Build first (the test
# command does, or `cmake --build build --target bench_control ...`).
#   bash scripts/bench.sh [BUILD] [PROGRAM...]   (default: build, every program in bench/)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$HERE/build}"
[ $# -gt 0 ] && shift
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  programs=(bench_control bench_layout bench_rtf bench_clipboard bench_textfile bench_runs image_bench)
fi

source "$HERE/scripts/wine-env.sh"
kx_start_display
trap kx_stop_display EXIT
kx_prepare_prefix
export FONTCONFIG_FILE="$HERE/tests/window/fonts-aliased.conf"

echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
for p in "${programs[@]}"; do
  exe="$BUILD/bench/$p.exe"
  if [ ! -f "$exe" ]; then
    echo "$p: not built ($exe)" >&2
    continue
  fi
  echo "== $p"
  wine "$exe" 2>&1 | grep -v '^[0-9a-f]*:fixme:' || true
done
