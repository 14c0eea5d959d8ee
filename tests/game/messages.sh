#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# What the game says on stderr when something is missing: one line for each
# missing medium, the SoundFont, the output plug-in, the audio device, the
# music driver (at start-up), the whole data folder, the per-user folder or a
# usable score file, and it still runs to the end with exit code 0.
set -euo pipefail
BUILD=${SKY_BUILD_DIR:?}
source "$(dirname "$0")/game_session.sh"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_DATA_HOME=$work/share
fail() { echo "FAIL: $*"; cat "$work/err.txt"; exit 1; }
run() {  # expected-lines, then the environment assignments for the run
  local lines=$1; shift
  (cd "$work/cwd" && env "$@" "${runner[@]}" "$BUILD/skydroppers" --autopilot --frames 3 2>"$work/err.txt") || fail "exit code $?"
  [ "$(wc -l <"$work/err.txt")" -eq "$lines" ] || fail "$(wc -l <"$work/err.txt") lines on stderr, not $lines"
}
mkdir -p "$work/cwd" "$work/empty"

# Everything there: silent.
run 0 SKY_DATA_DIR="$work/data"

# Two media gone, no SoundFont, music on the null driver.
rm "$work/data/bomb.mp3" "$work/data/won.mid"
run 3 SKY_DATA_DIR="$work/data" SKY_SOUNDFONT=/nonexistent.sf2 SKY_MIDI_DRIVER=null
grep -q "^skydroppers: missing $work/data/bomb.mp3: No such file or directory$" "$work/err.txt" || fail "bomb.mp3"
grep -q "^skydroppers: missing $work/data/won.mid: " "$work/err.txt" || fail "won.mid"
grep -q "^skydroppers: no music: /nonexistent.sf2 is not a readable SoundFont" "$work/err.txt" || fail "SoundFont"

# An effect that is there but broken.
head -c 100 /dev/urandom >"$work/data/cannon.mp3"
cp "$BUILD/data/bomb.mp3" "$BUILD/data/won.mid" "$work/data/"
run 1 SKY_DATA_DIR="$work/data"
grep -q "^skydroppers: sound effect $work/data/cannon.mp3 does not load$" "$work/err.txt" || fail "broken effect"
cp "$BUILD/data/cannon.mp3" "$work/data/"

# The plug-in loads but finds no audio device: the device is named, with the
# audio layer's reason.
run 1 SKY_DATA_DIR="$work/data" SDL_AUDIODRIVER=nosuch SKY_MIDI_DRIVER=null
grep -q "^skydroppers: no sound effects: no audio output device (.*nosuch.*)$" "$work/err.txt" || fail "no audio device"

# A music driver that cannot start is said in the title menu, before any round.
(cd "$work/cwd" && SKY_DATA_DIR="$work/data" SKY_MIDI_DRIVER=nosuch exec "${runner[@]}" "$BUILD/skydroppers" 2>"$work/err.txt") &
pid=$!
for i in $(seq 1 100); do grep -q "no music" "$work/err.txt" 2>/dev/null && break; sleep 0.1; done
kill -TERM "$pid"
await_game_exit 10 || fail "the title menu did not end on SIGTERM"
grep -qx "skydroppers: no music: no synthesizer audio driver would start (tried nosuch; set SKY_MIDI_DRIVER)" \
  "$work/err.txt" || fail "music driver not reported in the title menu"
[ "$(wc -l <"$work/err.txt")" -eq 1 ] || fail "$(wc -l <"$work/err.txt") lines on stderr, not 1"

# No per-user folder to be had: said once, the data folder's file is used.
: >"$work/homefile"
run 1 SKY_DATA_DIR="$work/data" HOME="$work/homefile" XDG_DATA_HOME=
grep -q "^skydroppers: no per-user folder ($work/homefile/.local/share/skydroppers: Not a directory); using $work/data/Skydroppers Scores.dat$" \
  "$work/err.txt" || fail "no per-user folder"
[ -f "$work/data/Skydroppers Scores.dat" ] || fail "no score file in the data folder"
rm "$work/data/Skydroppers Scores.dat"

# A folder where the score file should be: one line, for the load and the save.
rm -f "$work/share/skydroppers/Skydroppers Scores.dat"
mkdir -p "$work/share/skydroppers/Skydroppers Scores.dat"
run 1 SKY_DATA_DIR="$work/data"
grep -q "^skydroppers: high scores not read: $work/share/skydroppers/Skydroppers Scores.dat is a folder$" \
  "$work/err.txt" || fail "score file a folder"
rmdir "$work/share/skydroppers/Skydroppers Scores.dat"

# No data folder anywhere: one line says where the game looked.
(cd "$work/cwd" && "${runner[@]}" "$BUILD/skydroppers" --autopilot --frames 3 2>"$work/err.txt") || fail "exit code $?"
# (run from the build folder's own program, whose data/ beside it is found)
[ "$(wc -l <"$work/err.txt")" -eq 0 ] || fail "the data beside the program was not found"
mkdir -p "$work/bin"
cp "$BUILD/skydroppers" "$work/bin/"
(cd "$work/cwd" && LD_LIBRARY_PATH="$BUILD" "${runner[@]}" "$work/bin/skydroppers" --autopilot --frames 3 2>"$work/err.txt") || fail "exit code $?"
grep -q "^skydroppers: no game data (font.bmp) in ./data/, $work/bin/data/, $work/share/games/skydroppers/data/; set SKY_DATA_DIR$" \
  "$work/err.txt" || fail "no-data line"
# The library may still find its own installed plug-in beside itself.
if [ ! -e "$BUILD/snx/plug-mm.so" ]; then
  grep -q "^skydroppers: no sound effects: no output plug-in found: " "$work/err.txt" || fail "no plug-in line"
fi
echo "ok"
