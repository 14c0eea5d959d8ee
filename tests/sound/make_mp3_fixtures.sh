#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Makes the MP3 test fixtures from generated tones: make_mp3_fixtures.sh OUTDIR.
# Tones come from sox, MP3s from lame; -t leaves out the Info frame so every
# decoded frame carries the tone (and concatenated files have no silent
# frame in the middle).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tones.sh"
out=$1
mkdir -p "$out"
cd "$out"
enc() {  # wav mp3 rate-kHz mode
  lame --quiet -t -b 128 --resample "$3" -m "$4" "$1" "$2"
}
tone s44.wav 44100 2 1 440 660;  enc s44.wav s44.mp3 44.1 j
tone m22.wav 22050 1 1 440;      enc m22.wav m22.mp3 22.05 m
tone s48.wav 48000 2 1 1000 500; enc s48.wav s48.mp3 48 j
tone m8.wav 8000 1 1 300;        lame --quiet -t -b 16 --resample 8 -m m m8.wav m8.mp3
tone long.wav 44100 2 10 440 550; enc long.wav s44_10s.mp3 44.1 j
lame --quiet -t --freeformat -b 400 s44.wav free.mp3  # free format: no bit rate in the headers
cat s44.mp3 m22.mp3 > change.mp3
: > empty.mp3
head -c 3000 s44.mp3 > truncated.mp3
sox -R -n -t raw -r 8000 -b 8 -e unsigned -c 1 random.mp3 synth 0.5 whitenoise
cp s44.wav wav_renamed.mp3
rm -f s44.wav m22.wav s48.wav m8.wav long.wav
