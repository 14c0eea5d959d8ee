#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The arm64 build beside the native one: the cross-built game (build-arm64,
# run under qemu) draws the same frame as the native game (build), the
# cross-built fixed mix is the same bytes as the native one, and the
# arm64 Debian packages build from the work tree (into build-deb-arm64/)
# and pass lintian; their data package is the native one. Prints one
# "check NAME: passed|FAILED" line per check; exits 1 if any failed.
# Needs scripts/setup.sh run natively and with SKY_HOST_ARCH=arm64 first.
set -uo pipefail
cd "$(dirname "$0")/.."
JOBS=${SKY_JOBS:-$(nproc)}
status=0
report() {  # name, result (0 = passed)
  if [ "$2" -eq 0 ]; then echo "check $1: passed"; else echo "check $1: FAILED"; status=1; fi
}
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT

# The same seeded autopilot frame from both builds, byte for byte.
shot=0
for b in build build-arm64; do
  runner=()
  [ "$b" = build-arm64 ] && runner=(/usr/bin/qemu-aarch64)
  mkdir -p "$run/$b"
  (cd "$run/$b" && env XDG_DATA_HOME="$run/$b" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy SKY_MIDI_DRIVER=null \
     "${runner[@]}" "$OLDPWD/$b/skydroppers" --autopilot --unpaced --frames 400 --seed 3 --screenshot "$run/$b.bmp") ||
    { echo "$b: the game failed"; shot=1; }
done
if [ "$shot" -eq 0 ]; then
  cmp "$run/build.bmp" "$run/build-arm64.bmp" || { echo "the arm64 game drew another frame"; shot=1; }
  cp "$run/build-arm64.bmp" build-arm64/screenshot.bmp
fi
report "arm64 screenshot equals the native one" "$shot"

# The fixed mix (voices, every resampler, fades, smoothing), byte for byte.
bash scripts/fixed_mix_check.sh arm64 || status=1

# The packages, cross-built from a copy of the tree as deb_check.sh does.
# libmad0-dev:arm64 is not installed (it cannot be beside the amd64 one), so
# the build dependencies are not checked (-d) and pkg-config finds the copy
# setup.sh unpacked.
version=$(dpkg-parsechangelog -S Version)
out=$PWD/build-deb-arm64
rm -rf "$out"
src=$out/skydroppers-$version
mkdir -p "$src"
git ls-files -co --exclude-standard | grep -v '^build' | tar -cf - -T - | tar -xf - -C "$src"
echo "deb arm64: building the packages (log in build-deb-arm64/build.log)"
mad_pc=$PWD/build-arm64/mad/pkgconfig
(cd "$src" && PKG_CONFIG_PATH="$mad_pc" DEB_BUILD_OPTIONS="parallel=$JOBS" \
   dpkg-buildpackage -a arm64 -d -us -uc -b) >"$out/build.log" 2>&1
built=$?
packages=(skydroppers skydroppers-data libsnx0 libsnx-dev)
for p in "${packages[@]}"; do ls "$out/${p}_${version}_"*.deb >/dev/null 2>&1 || built=1; done
[ "$built" -eq 0 ] || tail -30 "$out/build.log"
report "arm64 package build" "$built"
[ "$built" -eq 0 ] || exit 1

for p in "${packages[@]}"; do
  f=$(ls "$out/${p}_${version}_"*.deb)
  echo "== dpkg -c $(basename "$f")"
  dpkg -c "$f" | awk '{print $1, $3, $6, $7, $8}'
done >"$out/contents.txt"
arch=0
for p in skydroppers libsnx0 libsnx-dev; do
  [ "$(dpkg-deb -f "$out/${p}_${version}_arm64.deb" Architecture)" = arm64 ] || { echo "$p is not arm64"; arch=1; }
done
dpkg-deb -x "$out/skydroppers_${version}_arm64.deb" "$run/stage"
readelf -h "$run/stage/usr/games/skydroppers" | grep -q 'Machine: *AArch64' || { echo "the game is not an arm64 program"; arch=1; }
report "arm64 packages hold arm64 programs" "$arch"

lintian --fail-on error,warning "$out/skydroppers_${version}_arm64.changes" >"$out/lintian.txt" 2>&1
lint=$?
grep -v 'running with root privileges' "$out/lintian.txt"
report "arm64 lintian" "$lint"

# The architecture-independent package does not depend on the build machine.
native=build-deb/skydroppers-data_${version}_all.deb
if [ -f "$native" ]; then
  cmp "$native" "$out/skydroppers-data_${version}_all.deb"
  report "arm64 data package equals the native one" $?
fi
exit $status
