#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Makes the streamed-sound fixtures: make_stream_fixtures.sh OUTDIR.
#   s48.wav   1 s of 440 Hz (left) and 660 Hz (right) at 48000 Hz, -6 dB:
#             the resampler's measure on a 44100 Hz device
#   s48.ogg   the same in Ogg Vorbis
#   odd.ogg   0.3013 s (an odd frame count) of 44100 Hz stereo, for seams
#   long.mp3  150 s of 44100 Hz stereo at 128 kbit/s: a seek near its end
#             decodes for long
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
sox -R -n -r 48000 -b 16 -c 2 s48.wav synth 1 sine 440 sine 660 gain -6
oggenc -Q -q 6 s48.wav -o s48.ogg
sox -R -n -r 44100 -b 16 -c 2 odd.src.wav synth 13287s sine 300 sine 470 gain -6
oggenc -Q -q 3 odd.src.wav -o odd.ogg
rm -f odd.src.wav
sox -R -n -r 44100 -b 16 -c 2 long.src.wav synth 150 sine 440 sine 550 gain -6
lame --quiet -b 128 long.src.wav long.mp3
rm -f long.src.wav
