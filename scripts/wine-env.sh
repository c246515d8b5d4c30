# Sourced by the scripts: a private Xvfb display and a private Wine prefix in the cache.
KX_CACHE="${QUELVIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quelvin}"
KX_DEPS="$KX_CACHE/deps/i686"
export WINEPREFIX="${QUELVIN_WINEPREFIX:-$KX_CACHE/wine}"
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
KX_XVFB_PID=""

kx_start_display() {
  if [ -n "${QUELVIN_DISPLAY:-}" ]; then export DISPLAY="$QUELVIN_DISPLAY"; return; fi
  local n
  for n in $(seq 90 190); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      KX_XVFB_PID=$!
      local i
      for i in $(seq 1 50); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        sleep 0.1
      done
      if kill -0 "$KX_XVFB_PID" 2>/dev/null; then
        export DISPLAY=":$n"
        return
      fi
    fi
  done
  echo "no free X display" >&2
  return 1
}

kx_stop_display() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$KX_XVFB_PID" ]; then
    kill "$KX_XVFB_PID" 2>/dev/null || true
    wait "$KX_XVFB_PID" 2>/dev/null || true
  fi
}

# A new prefix, and in it a stub for the programs that open links and images, so that
# nothing a test does can open anything on the host.
kx_prepare_prefix() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  if [ ! -f "$WINEPREFIX/.kx-ready" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
    local stub='C:\\windows\\system32\\cmd.exe /c rem'
    cat > "$WINEPREFIX/kx-stub.reg" <<REG
REGEDIT4

[HKEY_CLASSES_ROOT\\.htm]
@="KxStubFile"

[HKEY_CLASSES_ROOT\\.bmp]
@="KxStubFile"

[HKEY_CLASSES_ROOT\\KxStubFile\\shell\\open\\command]
@="$stub \\"%1\\""
REG
    wine regedit /S "$WINEPREFIX/kx-stub.reg" >/dev/null 2>&1 || true
    wineserver -w || true
    touch "$WINEPREFIX/.kx-ready"
  fi
  # The programs that open links (.htm) and images (.bmp): the test stub, which only
  # writes down the arguments it was given (tests/stub/open_stub.cpp; a test copies it to
  # C:\windows\kx-open-stub.exe). Until then nothing can be started at all.
  if [ ! -f "$WINEPREFIX/.kx-openstub" ]; then
    cat > "$WINEPREFIX/kx-openstub.reg" <<'REG'
REGEDIT4

[HKEY_CLASSES_ROOT\.htm]
@="KxOpenStub"

[HKEY_CLASSES_ROOT\.bmp]
@="KxOpenStub"

[HKEY_CLASSES_ROOT\KxOpenStub\shell\open\command]
@="\"C:\\windows\\kx-open-stub.exe\" \"%1\""
REG
    wine regedit /S "$WINEPREFIX/kx-openstub.reg" >/dev/null 2>&1 || true
    wineserver -w || true
    touch "$WINEPREFIX/.kx-openstub"
  fi
  # The faces that Wine's font mapper picks here (DejaVu through fontconfig) have no CJK
  # glyphs: link them to WenQuanYi Zen Hei, so that ideographs measure as ideographs and
  # not as missing-glyph boxes.
  if [ ! -f "$WINEPREFIX/.kx-fontlink" ]; then
    local face
    for face in "DejaVu Sans Mono" "DejaVu Sans" "DejaVu Serif"; do
      wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
        /v "$face" /t REG_MULTI_SZ /d "wqy-zenhei.ttc,WenQuanYi Zen Hei" /f >/dev/null 2>&1 || true
    done
    wineserver -w || true
    touch "$WINEPREFIX/.kx-fontlink"
  fi
}
