#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Plays ten seconds of an autopilot game with SDL's disk audio driver and
# checks that the sound effects were mixed into the output: the recording is
# as long as the run and far from silent. The music is kept off the device
# (it has its own synthesizer), so what is heard is the effects alone. The
# threaded build runs it too: the mixer works on the output plug-in's thread
# while the game starts sounds.
set -euo pipefail
BUILD=${SKY_BUILD_DIR:?}
source "$(dirname "$0")/game_session.sh"

cd "$work"
XDG_DATA_HOME="$work/share" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw" SKY_MIDI_DRIVER=null \
  "${runner[@]}" "$BUILD/skydroppers" --autopilot --frames 300 --seed 3 2>"$work/stderr.txt"

stats=$(sox -t raw -r 44100 -e signed -b 16 -c 2 "$work/out.raw" -n stat 2>&1)
length=$(awk '/^Length/ {print $3}' <<<"$stats")
peak=$(awk '/^Maximum amplitude/ {print $3}' <<<"$stats")
rms=$(awk '/^RMS +amplitude/ {print $3}' <<<"$stats")
echo "disk audio: ${length}s, peak $peak, rms $rms"
awk -v l="$length" -v p="$peak" -v r="$rms" 'BEGIN { exit !(l >= 8 && p > 0.1 && r > 0.005) }' || {
  echo "FAIL: the effects did not reach the output"; exit 1; }

# Effects are stereo-panned by where they happen: both channels carry sound.
for ch in 1 2; do
  p=$(sox -t raw -r 44100 -e signed -b 16 -c 2 "$work/out.raw" -n remix $ch stat 2>&1 | awk '/^Maximum amplitude/ {print $3}')
  awk -v p="$p" 'BEGIN { exit !(p > 0.02) }' || { echo "FAIL: channel $ch is silent"; exit 1; }
done
echo "ok"
