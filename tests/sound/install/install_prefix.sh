#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Installs the build into a temporary prefix, builds a program against it
# twice (pkg-config, then find_package(snx CONFIG)) and runs each on SDL's
# disk audio driver: the installed plug-in must be found with no plug-in path
# set, and the captured sound must be the program's wave.
# Usage: install_prefix.sh build-dir C-compiler [toolchain-file [runner]]
# (a cross build's CMake toolchain file and the emulator its programs run in)
set -euo pipefail
build=$1 cc=$2 toolchain=${3:-} runner=()
[ -z "${4:-}" ] || read -r -a runner <<<"$4"
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
echo "installed files:"
(cd "$prefix" && find . \( -type f -o -type l \) | sort | sed 's#^\./#  #')

pc=$(find "$prefix" -name snx.pc | head -1)
[ -n "$pc" ] || { echo "FAILED: no snx.pc"; exit 1; }
libdir=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --variable=libdir snx)
plugindir=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --variable=plugindir snx)
[ -f "$plugindir/plug-mm.so" ] || { echo "FAILED: no plug-in in $plugindir"; exit 1; }
[ -f "$libdir/libsnx.so.0" ] || { echo "FAILED: no libsnx.so.0 in $libdir"; exit 1; }

# No installed ELF file carries a RUNPATH or RPATH.
while IFS= read -r f; do
  if head -c 4 "$f" | grep -q 'ELF' && readelf -d "$f" 2>/dev/null | grep -qE 'RUNPATH|RPATH'; then
    echo "FAILED: $f has a RUNPATH"; exit 1
  fi
done < <(find "$prefix" -type f)

mkdir -p "$work/pc" "$work/cm"
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -pedantic -Werror -o "$work/pc/user" "$here/user.c" \
  $(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --cflags --libs snx)

cat >"$work/cm/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(snx_user C)
find_package(snx 0.1 CONFIG REQUIRED)
add_executable(user $here/user.c)
target_link_libraries(user PRIVATE snx::snx)
CMAKE
cmake -S "$work/cm" -B "$work/cm/build" -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$prefix" \
  ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} >/dev/null
cmake --build "$work/cm/build" >/dev/null

for user in "$work/pc/user" "$work/cm/build/user"; do
  echo "== $user"
  capture=$work/capture.raw
  rm -f "$capture"
  # The program's own folder holds no plug-in: the library's snx/ folder must.
  LD_LIBRARY_PATH=$libdir SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$capture "${runner[@]}" "$user" play
  LD_LIBRARY_PATH=$libdir "${runner[@]}" "$user" check "$capture"
done
echo "install prefix: passed"
