#!/usr/bin/env bash
# Builds and runs Quelvin under Wine. With a display ($DISPLAY set) it runs until closed;
# headless it starts a private Xvfb with Wine's virtual desktop (so the dialog has its
# frame), opens a text file in the control and types a line into it, writes a screenshot,
# closes the program and prints the screenshot's path.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$HERE"
bash scripts/setup.sh
source scripts/wine-env.sh
BUILD="${QUELVIN_BUILD:-$HERE/build}"
cmake -S . -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DKX_DEPS_DIR="$KX_DEPS" >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target quelvin quelvin_drive

if [ -n "${DISPLAY:-}" ] && [ -z "${QUELVIN_HEADLESS:-}" ]; then
  kx_prepare_prefix
  exec wine "$BUILD/host/quelvin.exe"
fi

kx_start_display
WORK="$(mktemp -d)"
trap 'kx_stop_display; rm -rf "$WORK"' EXIT
kx_prepare_prefix
SHOT="${QUELVIN_SCREENSHOT:-$BUILD/quelvin.png}"
SAMPLE="$WORK/sample.txt"
printf 'Quelvin hosts one CEditColor control.\r\nThis text was opened from a file by the OpenFile button;\r\nthe line below was typed into the control.\r\nSee http://www.example.com/quelvin for links.\r\n' > "$SAMPLE"
win() { winepath -w "$1" 2>/dev/null; }
wine explorer /desktop=Quelvin,800x600 "$BUILD/host/quelvin_drive.exe" \
  "$(win "$BUILD/host/quelvin.exe")" "$(win "$SAMPLE")" "$(win "$WORK/ready")" "$(win "$WORK/done")" &
DRIVER=$!
for _ in $(seq 1 600); do
  [ -e "$WORK/ready" ] && break
  kill -0 "$DRIVER" 2>/dev/null || break
  sleep 0.1
done
if [ ! -e "$WORK/ready" ]; then
  echo "run: Quelvin's dialog did not come up" >&2
  exit 1
fi
import -window root -crop 800x600+0+0 +repage "$SHOT"
touch "$WORK/done"
wait "$DRIVER" || { echo "run: Quelvin did not close cleanly" >&2; exit 1; }
echo "screenshot: $SHOT"
