#!/usr/bin/env bash
# Types into the control through the X server: starts the target program under Wine on
# the test display, types with xdotool into its window, and passes when the control holds
# exactly the text typed (the target checks and exits 0).
set -u
target="$1"
. "$(dirname "$0")/../support/lane.sh"
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY"; exit 1; }
command -v xdotool >/dev/null || { echo "xdotool is missing (scripts/setup.sh installs it)"; exit 1; }
expected='Quelvin types: abc XYZ @{}[]\nfin'
wine "$target" "$expected" &
pid=$!
win=""
for _ in $(seq 1 100); do
  win=$(xdotool search --name '^kx typing target$' 2>/dev/null | head -1)
  [ -n "$win" ] && break
  sleep 0.1
done
if [ -z "$win" ]; then
  echo "the target window did not appear"
  kill "$pid" 2>/dev/null
  wait "$pid"
  exit 1
fi
sleep 0.5
xdotool windowfocus --sync "$win"
xdotool type --delay 20 'Quelvin types: abd'
xdotool key BackSpace
xdotool type --delay 20 'c XYZ @{}[]'
xdotool key Return
xdotool type --delay 20 'end'
# Ctrl+Alt is AltGr to the control: Z with both is no undo. Ctrl+Z alone takes "end" back.
xdotool key ctrl+alt+z
xdotool key ctrl+z
xdotool type --delay 20 'fin'
wait "$pid"
