#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The Debian packages as a user gets them: builds them from the work tree
# (into build-deb/), runs lintian, checks the desktop files, unpacks the
# packages into a staging root and runs the staged game there, unattended, as
# an unprivileged user from an unrelated read-only folder. Prints one
# "check NAME: passed|FAILED" line per check; exits 1 if any failed.
set -uo pipefail
cd "$(dirname "$0")/.."
JOBS=${SKY_JOBS:-$(nproc)}
status=0
report() {  # name, result (0 = passed)
  if [ "$2" -eq 0 ]; then echo "check $1: passed"; else echo "check $1: FAILED"; status=1; fi
}

# Build from a copy of the tree, so the packaging leaves nothing in it.
version=$(dpkg-parsechangelog -S Version)
out=$PWD/build-deb
rm -rf "$out"
src=$out/skydroppers-$version
mkdir -p "$src"
git ls-files -co --exclude-standard | grep -v '^build' | tar -cf - -T - | tar -xf - -C "$src"
echo "deb: building the packages (log in build-deb/build.log)"
(cd "$src" && DEB_BUILD_OPTIONS="parallel=$JOBS" dpkg-buildpackage -us -uc -b) >"$out/build.log" 2>&1
built=$?
packages=(skydroppers skydroppers-data libsnx0 libsnx-dev)
for p in "${packages[@]}"; do ls "$out/${p}_${version}_"*.deb >/dev/null 2>&1 || built=1; done
[ "$built" -eq 0 ] || tail -30 "$out/build.log"
report "package build" "$built"
[ "$built" -eq 0 ] || exit 1

lintian --fail-on error,warning "$out/skydroppers_${version}_amd64.changes" >"$out/lintian.txt" 2>&1
lint=$?
grep -v 'running with root privileges' "$out/lintian.txt"
report lintian "$lint"

# Unpack into a staging root; everything a user touches is checked there.
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
chmod 755 "$run"
stage=$run/stage
for p in "${packages[@]}"; do dpkg-deb -x "$out/${p}_${version}_"*.deb "$stage"; done
for p in "${packages[@]}"; do echo "== dpkg -c ${p}"; dpkg -c "$out/${p}_${version}_"*.deb | awk '{print $1, $6, $7, $8}'; done >"$out/contents.txt"

desk=0
appstreamcli validate --no-net "$stage"/usr/share/metainfo/*.metainfo.xml || desk=1
desktop-file-validate "$stage/usr/share/applications/skydroppers.desktop" || desk=1
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$stage/usr/share/man/man6/skydroppers.6.gz" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || { echo "$man_warnings"; desk=1; }
report "desktop entry, AppStream data and manual" "$desk"

runpath=0
while IFS= read -r f; do
  if readelf -d "$f" 2>/dev/null | grep -qE '\((RUNPATH|RPATH)\)'; then echo "RUNPATH in $f"; runpath=1; fi
done < <(find "$stage" -type f \( -name '*.so*' -o -perm -u+x \))
report "no RUNPATH" "$runpath"

# The staged game, as nobody (when we can), from a read-only folder with
# nothing of the game in it, on SDL's dummy video and disk audio drivers.
user=()
owner=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  owner=nobody
fi
home=$run/home cwd=$run/cwd tmp=$run/tmp audio=$run/audio
mkdir -p "$home" "$cwd" "$tmp" "$audio"
chown "$owner" "$home" "$tmp" "$audio"
chmod 700 "$home" "$tmp"
chmod 555 "$cwd"
chmod -R a-w "$stage"
touch "$run/before"
sleep 1
libdir=$(find "$stage/usr/lib" -name 'libsnx.so.0' -printf '%h\n' | head -1)
(cd "$cwd" && "${user[@]}" env -i PATH=/usr/bin:/bin HOME="$home" TMPDIR="$tmp" LD_LIBRARY_PATH="$libdir" \
   SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio/out.raw" SKY_MIDI_DRIVER=null \
   "$stage/usr/games/skydroppers" --autopilot --frames 300 --seed 5 >"$run/stdout.txt" 2>"$run/stderr.txt")
rc=$?
played=0
[ "$rc" -eq 0 ] || { echo "staged game: exit code $rc"; played=1; }
# Nothing may be missing; SDL's disk driver announces itself, which is fine.
said=$(grep -v -e '^CRITICAL: You are using the SDL disk i/o audio driver!$' -e '^CRITICAL:  Writing to file ' "$run/stderr.txt")
if [ -n "$said" ]; then echo "staged game said:"; echo "$said"; played=1; fi
stats=$(sox -t raw -r 44100 -e signed -b 16 -c 2 "$audio/out.raw" -n stat 2>&1)
length=$(awk '/^Length/ {print $3}' <<<"$stats")
rms=$(awk '/^RMS +amplitude/ {print $3}' <<<"$stats")
echo "staged game: ${length:-0}s of audio, rms ${rms:-0}"
awk -v l="${length:-0}" -v r="${rms:-0}" 'BEGIN { exit !(l >= 8 && r > 0.005) }' || { echo "staged game: the effects were not heard"; played=1; }
scores="$home/.local/share/skydroppers/Skydroppers Scores.dat"
[ -f "$scores" ] && [ "$(tr -cd '\n' <"$scores" | wc -c)" -eq 24 ] || { echo "staged game: no score file in $scores"; played=1; }
[ "$(stat -c %a "$home/.local/share/skydroppers")" = 700 ] || { echo "staged game: per-user folder not private"; played=1; }
made=$(find "$home" "$tmp" -mindepth 1 ! -path "$home/.local" ! -path "$home/.local/share" ! -path "$home/.local/share/skydroppers" ! -path "$scores")
[ -z "$made" ] || { echo "staged game: left behind: $made"; played=1; }
newer=$(find "$stage" "$cwd" -newer "$run/before")
[ -z "$newer" ] || { echo "staged game: wrote into the staging root or the current folder: $newer"; played=1; }
report "staged game as $owner" "$played"
exit $status
