#!/usr/bin/env bash
# Builds everything and runs every test: the Win32 build under Wine on a private Xvfb
# display with a private Wine prefix, then the platform-free parts natively under the
# address and undefined-behaviour sanitizers. Stops what it started.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$HERE"
bash scripts/setup.sh

source scripts/wine-env.sh
kx_start_display
trap kx_stop_display EXIT
kx_prepare_prefix

JOBS=$(nproc)
BUILD="${QUELVIN_BUILD:-$HERE/build}"
cmake -S . -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DKX_DEPS_DIR="$KX_DEPS" >/dev/null
cmake --build "$BUILD" -j"$JOBS"

cmake -S . -B "$BUILD-native" -DKX_NATIVE=ON >/dev/null
cmake --build "$BUILD-native" -j"$JOBS"

# The fuzz targets: clang's libFuzzer with the sanitizers, each run for a bounded time.
CC=clang CXX=clang++ cmake -S . -B "$BUILD-fuzz" -DKX_NATIVE=ON -DKX_FUZZ=ON >/dev/null
cmake --build "$BUILD-fuzz" -j"$JOBS"

# The Win32 tests run in as many lanes as CTest runs tests at once, each lane with its
# own X display, prefix and Wine server (scripts/wine-env.sh): a lane's Wine server lives
# for the whole run, and each test case is a Wine process of its own.
LANES="${QUELVIN_TEST_JOBS:-4}"
trap 'kx_stop_lanes; kx_stop_display' EXIT
kx_start_lanes "$LANES" "$BUILD/lanes"

status=0
(cd "$BUILD" && ctest --output-on-failure -j"$LANES" --resource-spec-file "$KX_LANES/resources.json") || status=1
(cd "$BUILD-native" && ctest --output-on-failure -j"${QUELVIN_TEST_JOBS:-4}") || status=1
bash scripts/fuzz.sh "$BUILD-fuzz" "${KX_FUZZ_SECONDS:-60}" || status=1
exit $status
