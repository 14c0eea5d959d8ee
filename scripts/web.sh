#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The game in a web browser: sets up, builds into build-web/ and serves
# build-web/www/ on 127.0.0.1.
#   bash scripts/web.sh          build, then serve (port 8000, or SKY_WEB_PORT)
#   bash scripts/web.sh build    build only
# Steps: the Debian packages (scripts/setup.sh with SKY_SETUP=web); a native
# build of the media generators and the music renderer (build-web/native);
# libmad compiled for wasm from Debian's source package (build-web/libmad,
# made once); the emcc build (build-web/wasm) whose page lands in
# build-web/www/.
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

# libmad for wasm, from Debian's source package (upstream sources). Fetched
# through a private apt configuration that adds Debian's deb-src line.
MAD=$OUT/libmad
if [ ! -f "$MAD/lib/libmad.a" ]; then
  echo "web: building libmad for wasm"
  src=$OUT/src
  apt=$OUT/apt
  mkdir -p "$src" "$apt/lists/partial" "$apt/cache/archives/partial"
  echo "deb-src http://deb.debian.org/debian bookworm main" >"$apt/sources.list"
  aptopts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
           -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root")
  if [ ! -f "$src"/libmad_0.15.1b.orig.tar.gz ]; then
    apt-get "${aptopts[@]}" -qq update
    # The upstream tarball is what we build; Debian's patch file may be
    # missing from the mirror, so apt's complaint about it is not fatal.
    (cd "$src" && apt-get "${aptopts[@]}" -qq source --download-only libmad >/dev/null 2>&1 || true)
  fi
  tarball=$(ls "$src"/libmad_*.orig.tar.gz 2>/dev/null | head -1)
  [ -n "$tarball" ] || { echo "web: libmad's sources could not be fetched" >&2; exit 1; }
  # Checked against the hash in the signed source description apt fetched.
  dsc=$(ls "$src"/libmad_*.dsc | head -1)
  want=$(awk '/^Checksums-Sha256:/{f=1;next} /^[^ ]/{f=0} f && $3 ~ /orig\.tar\.gz$/ {print $1}' "$dsc")
  have=$(sha256sum "$tarball" | cut -d' ' -f1)
  [ -n "$want" ] && [ "$want" = "$have" ] || { echo "web: $tarball does not match $dsc" >&2; exit 1; }
  rm -rf "$src/libmad"
  mkdir -p "$src/libmad"
  tar xzf "$tarball" -C "$src/libmad" --strip-components=1
  (
    cd "$src/libmad"
    # Its configure predates wasm: a 32-bit little-endian host stands in.
    # CFLAGS on make's line keeps out the GCC-only flags configure adds.
    emconfigure ./configure -C --host=i686-pc-linux-gnu --disable-shared --enable-static \
      --enable-fpm=64bit --disable-debugging --prefix="$MAD" >"$src/libmad-configure.log" 2>&1
    emmake make -j"$JOBS" CFLAGS=-O2 >"$src/libmad-make.log" 2>&1
    make install >/dev/null
    cp COPYING "$MAD/COPYING"
  )
fi

echo "web: building the page"
emcmake cmake -S . -B "$OUT/wasm" -DCMAKE_BUILD_TYPE=Release \
  -DSKY_NATIVE_BUILD="$NATIVE" -DSKY_WEB_MAD="$MAD" -DSKY_WEB_OUTPUT="$OUT/www" >/dev/null
cmake --build "$OUT/wasm" -j"$JOBS" --target skydroppers web_music web_page web_site sound_fixed_mix
echo "web: the page is in build-web/www/"

if [ "$MODE" = build ]; then exit 0; fi
PORT=${SKY_WEB_PORT:-8000}
echo "web: playing at http://127.0.0.1:$PORT/ (Ctrl+C ends)"
exec python3 -m http.server "$PORT" --bind 127.0.0.1 --directory "$OUT/www"
