#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The game in a web browser: sets up, builds into build-web/ and serves
# build-web/www/ on 127.0.0.1.
#   bash scripts/web.sh          build, then serve (port 8000, or SKY_WEB_PORT)
#   bash scripts/web.sh build    build only
# Steps: the Debian packages (scripts/setup.sh with SKY_SETUP=web); a native
# build of the media generators and the music renderer (build-web/native);
# libmad, libogg and libvorbis compiled for wasm from Debian's source
# packages (build-web/libmad, libogg, libvorbis, each made once); the emcc
# build (build-web/wasm) whose page lands in build-web/www/.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=$ROOT/build-web
JOBS=${SKY_JOBS:-$(nproc)}
MODE=${1:-serve}
# emcc runs its JavaScript tools with node; Debian's node finds acorn by
# itself, another node on the path needs to be told where it is.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
export EM_CACHE=${EM_CACHE:-}
[ -n "$EM_CACHE" ] || unset EM_CACHE

# SKY_WEB_NATIVE: a native build folder that has its media, icons and midirender
# already (the test script's build/); otherwise build-web/native is made.
NATIVE=${SKY_WEB_NATIVE:-$OUT/native}
mkdir -p "$NATIVE"
NATIVE=$(cd "$NATIVE" && pwd)
if [ -n "${SKY_WEB_NATIVE:-}" ] && [ -f "$NATIVE/data/font.bmp" ] && [ -x "$NATIVE/midirender" ] &&
   [ -f "$NATIVE/icons/hicolor/256x256/apps/skydroppers.png" ]; then
  echo "web: the media come from $NATIVE"
else
  SKY_SETUP=web SKY_BUILD="$NATIVE" SKY_JOBS=$JOBS bash scripts/setup.sh
fi

# The libraries the program links, compiled for wasm from Debian's source
# packages (upstream sources), each made once into build-web/NAME. Fetched
# through a private apt configuration that adds Debian's deb-src line; the
# upstream tarball is checked against the hash in the signed source
# description apt fetched with it.
SRC=$OUT/src
fetch_source() {  # PACKAGE: unpacks its upstream sources into $SRC/PACKAGE
  local package=$1 apt=$OUT/apt
  mkdir -p "$SRC" "$apt/lists/partial" "$apt/cache/archives/partial"
  echo "deb-src http://deb.debian.org/debian bookworm main" >"$apt/sources.list"
  local aptopts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
                 -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root")
  if ! ls "$SRC/${package}"_*.orig.tar.* >/dev/null 2>&1 || ! ls "$SRC/${package}"_*.dsc >/dev/null 2>&1; then
    [ -f "$apt/lists/updated" ] || { apt-get "${aptopts[@]}" -qq update && touch "$apt/lists/updated"; }
    # The upstream tarball is what we build; Debian's patch file may be
    # missing from the mirror, so apt's complaint about it is not fatal.
    (cd "$SRC" && apt-get "${aptopts[@]}" -qq source --download-only "$package" >/dev/null 2>&1 || true)
  fi
  local tarball dsc want have
  tarball=$(ls "$SRC/${package}"_*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -1)
  [ -n "$tarball" ] || { echo "web: ${package}'s sources could not be fetched" >&2; exit 1; }
  dsc=$(ls "$SRC/${package}"_*.dsc | head -1)
  want=$(awk -v f="$(basename "$tarball")" '/^Checksums-Sha256:/{s=1;next} /^[^ ]/{s=0} s && $3 == f {print $1}' "$dsc")
  have=$(sha256sum "$tarball" | cut -d' ' -f1)
  [ -n "$want" ] && [ "$want" = "$have" ] || { echo "web: $tarball does not match $dsc" >&2; exit 1; }
  rm -rf "${SRC:?}/$package"
  mkdir -p "$SRC/$package"
  tar xf "$tarball" -C "$SRC/$package" --strip-components=1
}
# CFLAGS on make's line keeps out the GCC-only flags their configure
# scripts add.

MAD=$OUT/libmad
if [ ! -f "$MAD/lib/libmad.a" ]; then
  echo "web: building libmad for wasm"
  fetch_source libmad
  (
    cd "$SRC/libmad"
    # Its configure predates wasm: a 32-bit little-endian host stands in.
    emconfigure ./configure -C --host=i686-pc-linux-gnu --disable-shared --enable-static \
      --enable-fpm=64bit --disable-debugging --prefix="$MAD" >"$SRC/libmad-configure.log" 2>&1
    emmake make -j"$JOBS" CFLAGS=-O2 >"$SRC/libmad-make.log" 2>&1
    make install >/dev/null
    cp COPYING "$MAD/COPYING"
  )
fi

# libogg and libvorbis (libvorbisfile reads the Ogg Vorbis files), for a
# wasm32 Linux host as their configure scripts know it. Only their
# libraries are built: no tools, examples or documentation.
OGG=$OUT/libogg
if [ ! -f "$OGG/lib/libogg.a" ]; then
  echo "web: building libogg for wasm"
  fetch_source libogg
  (
    cd "$SRC/libogg"
    emconfigure ./configure --host=wasm32-unknown-linux --disable-shared --enable-static \
      --prefix="$OGG" >"$SRC/libogg-configure.log" 2>&1
    emmake make -C src -j"$JOBS" CFLAGS=-O2 libogg.la >"$SRC/libogg-make.log" 2>&1
    make -C src install-libLTLIBRARIES >/dev/null
    make -C include install >/dev/null
    cp COPYING "$OGG/COPYING"
  )
fi
VORBIS=$OUT/libvorbis
if [ ! -f "$VORBIS/lib/libvorbisfile.a" ]; then
  echo "web: building libvorbis for wasm"
  fetch_source libvorbis
  (
    cd "$SRC/libvorbis"
    # Our libogg, not the system's.
    OGG_CFLAGS="-I$OGG/include" OGG_LIBS="-L$OGG/lib -logg" \
      emconfigure ./configure --host=wasm32-unknown-linux --disable-shared --enable-static --disable-oggtest \
        --prefix="$VORBIS" >"$SRC/libvorbis-configure.log" 2>&1
    emmake make -C lib -j"$JOBS" CFLAGS="-O2 -I$OGG/include" libvorbis.la libvorbisfile.la >"$SRC/libvorbis-make.log" 2>&1
    make -C lib install-libLTLIBRARIES lib_LTLIBRARIES="libvorbis.la libvorbisfile.la" >/dev/null
    make -C include install >/dev/null
    cp COPYING "$VORBIS/COPYING"
  )
fi

echo "web: building the page"
emcmake cmake -S . -B "$OUT/wasm" -DCMAKE_BUILD_TYPE=Release \
  -DSKY_NATIVE_BUILD="$NATIVE" -DSKY_WEB_MAD="$MAD" -DSKY_WEB_OGG="$OGG" -DSKY_WEB_VORBIS="$VORBIS" -DSKY_WEB_OUTPUT="$OUT/www" >/dev/null
cmake --build "$OUT/wasm" -j"$JOBS" --target skydroppers web_music web_page web_site sound_fixed_mix
echo "web: the page is in build-web/www/"

if [ "$MODE" = build ]; then exit 0; fi
PORT=${SKY_WEB_PORT:-8000}
echo "web: playing at http://127.0.0.1:$PORT/ (Ctrl+C ends)"
exec python3 -m http.server "$PORT" --bind 127.0.0.1 --directory "$OUT/www"
