# Sourced by the scripts: a private Xvfb display and a private Wine prefix in the cache.
KX_CACHE="${QUELVIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quelvin}"
KX_DEPS="$KX_CACHE/deps/i686"
export WINEPREFIX="${QUELVIN_WINEPREFIX:-$KX_CACHE/wine}"
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
KX_XVFB_PID=""

# Starts an X server on a display number that it picks itself (-displayfd: two runs that
# start at once never share one); prints the display's name. The server's process id goes
# to the file named by $1.
kx_new_xvfb() {
  local pidfile=$1 fifo n=""
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/kx-xvfb.XXXXXX")
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  echo $! > "$pidfile"
  read -r -t 20 n < "$fifo" || true
  rm -f "$fifo"
  [ -n "$n" ] || { echo "no free X display" >&2; return 1; }
  local i
  for i in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
  done
  echo ":$n"
}

kx_start_display() {
  if [ -n "${QUELVIN_DISPLAY:-}" ]; then export DISPLAY="$QUELVIN_DISPLAY"; return; fi
  local pidfile
  pidfile=$(mktemp "${TMPDIR:-/tmp}/kx-xvfb-pid.XXXXXX")
  DISPLAY=$(kx_new_xvfb "$pidfile") || { rm -f "$pidfile"; return 1; }
  export DISPLAY
  KX_XVFB_PID=$(cat "$pidfile")
  rm -f "$pidfile"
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
  # Two runs that start at once (two clones, or a developer's run beside CI) prepare the
  # prefix one after the other.
  local lockfd
  exec {lockfd}>"$WINEPREFIX.lock"
  flock "$lockfd"
  kx_prepare_prefix_locked
  flock -u "$lockfd"
  exec {lockfd}>&-
}

kx_prepare_prefix_locked() {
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
  # No automatic debugger: a program that crashes ends at once with its exception code as
  # its status, instead of waiting in winedbg for somebody at the screen. (With no
  # Debugger value Wine starts winedbg all the same; an empty one starts nothing.)
  if [ ! -f "$WINEPREFIX/.kx-nodebugger" ]; then
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
      /v Debugger /t REG_SZ /d '' /f >/dev/null 2>&1 || true
    wineserver -w || true
    touch "$WINEPREFIX/.kx-nodebugger"
  fi
}

# Lanes: the Win32 tests run in N lanes, each with an X display, a copy of the prefix and
# a Wine server of its own, so that test programs running side by side share no focus,
# activation, foreground window, popup menu, capture, pointer or clipboard (all of them
# belong to one display and one Wine server). CTest hands each test one lane
# (RESOURCE_GROUPS lanes:1, tests/CMakeLists.txt) and tests/support/lane.sh enters it.
#   kx_start_lanes N DIR   starts them in DIR (a copy of $WINEPREFIX each, made anew),
#                          writes DIR/resources.json (the lanes, for CTest) and
#                          exports KX_LANES=DIR; the caller's DISPLAY and WINEPREFIX become
#                          lane 0's (CTest lists the tests there).
#   kx_stop_lanes          ends their Wine servers and X servers.
kx_start_lanes() {
  local count=$1 dir i lane
  mkdir -p "$2"
  dir=$(cd "$2" && pwd)
  kx_stop_lanes_in "$dir"
  local ids=()
  for i in $(seq 0 $((count - 1))); do
    lane="$dir/$i"
    rm -rf "$lane"
    mkdir -p "$lane"
    kx_copy_prefix "$WINEPREFIX" "$lane/prefix"
    local display
    display=$(kx_new_xvfb "$lane/xvfb.pid") || return 1
    printf 'export DISPLAY=%s\nexport WINEPREFIX=%s\n' "$display" "$lane/prefix" > "$lane/env"
    (source "$lane/env"; wineserver -p 60 </dev/null >/dev/null 2>&1 || true)
    ids+=("{\"id\":\"$i\",\"slots\":1}")
  done
  local IFS=,
  printf '{"version":{"major":1,"minor":0},"local":[{"lanes":[%s]}]}\n' "${ids[*]}" > "$dir/resources.json"
  export KX_LANES="$dir"
  source "$dir/0/env"
}

kx_stop_lanes() {
  [ -n "${KX_LANES:-}" ] && kx_stop_lanes_in "$KX_LANES"
  return 0
}

kx_stop_lanes_in() {
  local lane
  for lane in "$1"/*/; do
    [ -f "$lane/env" ] || continue
    (source "$lane/env"; wineserver -k </dev/null >/dev/null 2>&1 || true)
    if [ -f "$lane/xvfb.pid" ]; then
      kill "$(cat "$lane/xvfb.pid")" 2>/dev/null || true
      rm -f "$lane/xvfb.pid"
    fi
  done
}

# A prefix of its own that is quick to make: the system folders' libraries (hundreds of
# megabytes that nothing writes) are hard links, everything else is copied.
kx_copy_prefix() {
  local from=$1 to=$2 d
  mkdir -p "$to"
  (cd "$from" && find . -mindepth 1 -maxdepth 1 ! -name drive_c ! -name '*.lock' -exec cp -a {} "$to/" \;)
  mkdir -p "$to/drive_c"
  (cd "$from/drive_c" && find . -mindepth 1 -maxdepth 1 ! -name windows -exec cp -a {} "$to/drive_c/" \;)
  mkdir -p "$to/drive_c/windows"
  for d in "$from"/drive_c/windows/*; do
    case "$(basename "$d")" in
      system32|syswow64|winsxs) cp -al "$d" "$to/drive_c/windows/" ;;
      *) cp -a "$d" "$to/drive_c/windows/" ;;
    esac
  done
}

# ctest of a Win32 build folder in lanes, as the test command runs it:
#   kx_ctest BUILD JOBS [ctest arguments...]   (after kx_start_display and kx_prepare_prefix)
kx_ctest() {
  local build=$1 jobs=$2
  shift 2
  (
    kx_start_lanes "$jobs" "$build/lanes" || exit 1
    status=0
    (cd "$build" && ctest -j"$jobs" --resource-spec-file "$KX_LANES/resources.json" "$@") || status=$?
    kx_stop_lanes
    exit $status
  )
}
