#!/usr/bin/env bash
# Builds and runs Quelvin under Wine. With a display ($DISPLAY set) it runs until closed;
# headless it starts a private Xvfb, takes a screenshot after a few seconds, stops the
# program and says where the screenshot is.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$HERE"
bash scripts/setup.sh
source scripts/wine-env.sh
BUILD="${QUELVIN_BUILD:-$HERE/build}"
cmake -S . -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DKX_DEPS_DIR="$KX_DEPS" >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target quelvin

if [ -n "${DISPLAY:-}" ] && [ -z "${QUELVIN_HEADLESS:-}" ]; then
  kx_prepare_prefix
  exec wine "$BUILD/host/quelvin.exe"
fi

kx_start_display
trap kx_stop_display EXIT
kx_prepare_prefix
SHOT="${QUELVIN_SCREENSHOT:-$BUILD/quelvin.png}"
wine "$BUILD/host/quelvin.exe" &
APP=$!
sleep "${QUELVIN_WAIT:-6}"
import -window root "$SHOT"
kill "$APP" 2>/dev/null || true
wineserver -k >/dev/null 2>&1 || true
wait "$APP" 2>/dev/null || true
echo "screenshot: $SHOT"
