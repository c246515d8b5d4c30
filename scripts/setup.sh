#!/usr/bin/env bash
# Makes a Debian 12 machine ready to build and test the project: the mingw-w64 i686
# cross compilers, CMake, Wine (with wine32), Xvfb, googletest sources, a CJK font,
# and libjpeg-turbo and libpng cross-built from Debian's source packages into a cache
# outside the repository. Quick when everything is already there.
set -euo pipefail

CACHE="${QUELVIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quelvin}"
DEPS="$CACHE/deps/i686"
SRC="$CACHE/src"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

log() { printf 'setup: %s\n' "$*" >&2; }

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

PKGS=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-i686-dev cmake make
      wine wine32:i386 wine64 xvfb x11-utils imagemagick googletest libz-mingw-w64-dev
      fonts-wqy-zenhei dpkg-dev python3 libjpeg-turbo-progs xauth g++ libpng-dev libjpeg62-turbo-dev
      clang libclang-rt-14-dev xdotool)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

need_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  log "adding the i386 architecture (wine32)"
  $SUDO dpkg --add-architecture i386
  need_update=1
fi
srcfile=/etc/apt/sources.list.d/debian.sources
if [ -f "$srcfile" ] && grep -q '^Types: deb$' "$srcfile"; then
  log "enabling deb-src"
  $SUDO sed -i 's/^Types: deb$/Types: deb deb-src/' "$srcfile"
  need_update=1
fi

# The test suites of other projects come with these source packages (PngSuite whole in libspng's).
SUITE_PKGS=(libpng1.6 libjpeg-turbo libspng)
for p in "${SUITE_PKGS[@]}"; do
  [ -n "$(find "$SRC" -maxdepth 1 -type d -name "$p-*" 2>/dev/null | head -n1)" ] || need_update=1
done

if [ ${#missing[@]} -gt 0 ] || [ $need_update = 1 ] || [ ! -f "$DEPS/.stamp" ]; then
  log "apt-get update"
  $SUDO apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  log "installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The posix thread model, so that std::thread and std::mutex exist.
for t in gcc g++; do
  cur=$(readlink -f "/usr/bin/i686-w64-mingw32-$t" || true)
  case "$cur" in
    *posix*) ;;
    *) $SUDO update-alternatives --set "i686-w64-mingw32-$t" "/usr/bin/i686-w64-mingw32-$t-posix" >/dev/null 2>&1 || true ;;
  esac
done

# --- libjpeg-turbo and libpng, cross-built into the cache -------------------------------------
fetch_source() { # package [preferred versions...]
  local pkg=$1; shift
  local dir
  dir=$(find "$SRC" -maxdepth 1 -type d -name "$pkg-*" | head -n1)
  if [ -n "$dir" ]; then echo "$dir"; return; fi
  (cd "$SRC" && {
    apt-get source --download-only -qq "$pkg" >/dev/null 2>&1 || {
      local ok=0
      for v in $(apt-cache madison "$pkg" 2>/dev/null | awk -F'|' '/Sources/ {gsub(/ /,"",$2); print $2}'); do
        if apt-get source --download-only -qq "$pkg=$v" >/dev/null 2>&1; then ok=1; break; fi
      done
      [ $ok = 1 ] || { log "cannot fetch the source of $pkg"; exit 1; }
    }
    for dsc in *.dsc; do
      case "$dsc" in "$pkg"_*) dpkg-source --no-check -x "$dsc" >/dev/null 2>&1 || true ;; esac
    done
  })
  find "$SRC" -maxdepth 1 -type d -name "$pkg-*" | head -n1
}

if [ ! -f "$DEPS/.stamp" ]; then
  mkdir -p "$SRC" "$DEPS"
  TC="$HERE/cmake/mingw-i686.cmake"

  log "building libjpeg-turbo for i686-w64-mingw32"
  jdir=$(fetch_source libjpeg-turbo)
  rm -rf "$CACHE/build-jpeg"
  cmake -S "$jdir" -B "$CACHE/build-jpeg" -DCMAKE_TOOLCHAIN_FILE="$TC" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$DEPS" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF >"$CACHE/build-jpeg.log" 2>&1
  cmake --build "$CACHE/build-jpeg" -j"$(nproc)" --target install >>"$CACHE/build-jpeg.log" 2>&1

  log "building libpng for i686-w64-mingw32"
  pdir=$(fetch_source libpng1.6)
  rm -rf "$CACHE/build-png"
  cmake -S "$pdir" -B "$CACHE/build-png" -DCMAKE_TOOLCHAIN_FILE="$TC" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$DEPS" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_TOOLS=OFF -DSKIP_INSTALL_EXECUTABLES=ON \
    -DZLIB_LIBRARY=/usr/i686-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/i686-w64-mingw32/include \
    >"$CACHE/build-png.log" 2>&1
  cmake --build "$CACHE/build-png" -j"$(nproc)" --target install >>"$CACHE/build-png.log" 2>&1
  touch "$DEPS/.stamp"
fi
mkdir -p "$SRC"
for p in "${SUITE_PKGS[@]}"; do fetch_source "$p" >/dev/null; done
log "ready (dependencies in $DEPS)"
