#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build (see tests/fuzz/CMakeLists.txt) for a bounded time,
# all at once, each on a working corpus that starts from its seed folders. Any crash, leak,
# sanitizer report or time-out fails the run; the input that caused it is kept beside the
# corpus and named in the output.
#   scripts/fuzz.sh BUILD_DIR [SECONDS]     (SECONDS defaults to $KX_FUZZ_SECONDS or 60)
set -uo pipefail
BUILD="$1"
SECONDS_EACH="${2:-${KX_FUZZ_SECONDS:-60}}"
DIR="$BUILD/tests/fuzz"
WORK="$BUILD/fuzz-work"
mkdir -p "$WORK"

pids=()
names=()
for seeds in "$DIR"/*.seeds; do
  [ -e "$seeds" ] || continue
  name=$(basename "$seeds" .seeds)
  prog="$DIR/$name"
  [ -x "$prog" ] || { echo "fuzz: $name was not built" >&2; exit 1; }
  corpus="$WORK/$name/corpus"
  mkdir -p "$corpus" "$WORK/$name/found"
  dirs=()
  while IFS= read -r d; do
    [ -n "$d" ] && [ -d "$d" ] && dirs+=("$d")
  done < "$seeds"
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}" \
    "$prog" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2560 -malloc_limit_mb=1100 \
      -print_final_stats=1 -artifact_prefix="$WORK/$name/found/" \
      "$corpus" "${dirs[@]}" > "$WORK/$name/log" 2>&1 &
  pids+=($!)
  names+=("$name")
done

status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$WORK/${names[$i]}/log" | grep -o '[0-9]*$')
    echo "fuzz: ${names[$i]}: ${runs:-?} inputs in ${SECONDS_EACH} s, nothing found"
  else
    status=1
    echo "fuzz: ${names[$i]} FAILED; log $WORK/${names[$i]}/log, inputs in $WORK/${names[$i]}/found/"
    grep -m 5 -E 'ERROR|SUMMARY|Test unit written' "$WORK/${names[$i]}/log" || true
  fi
done
[ ${#pids[@]} -gt 0 ] || { echo "fuzz: no targets in $DIR" >&2; exit 1; }
exit $status
