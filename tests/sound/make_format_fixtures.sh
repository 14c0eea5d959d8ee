#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Makes the sound-format test fixtures from generated tones, each with the
# reference decoder's output beside it: make_format_fixtures.sh OUTDIR.
#   <name>.<ext>      the encoded file (sox, oggenc, opusenc, flac, lame)
#   <name>.ref.wav    what the format's own reference decoder makes of it
#                     (sox, oggdec, opusdec --no-dither, flac -d), 16-bit PCM,
#                     or 32-bit float where the file holds more than 16 bits
# tiny.* are 50 ms files for the tests that cut a file at every length, long.*
# 10 s ones for the benchmarks.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tones.sh"
out=$1
mkdir -p "$out"
cd "$out"
tone s44.src.wav 44100 2 1 440 660
tone m22.src.wav 22050 1 1 330
tone tiny.src.wav 44100 2 0.05 440 880
tone long.src.wav 44100 2 10 440 550

# WAV codings, decoded back by sox.
wav() {  # name source sox-encoding-options... ; reference as float when "float" is last
  local name=$1 src=$2; shift 2
  sox -R "$src.src.wav" "$@" "$name.wav"
}
wav pcm24 s44 -e signed -b 24
wav pcm32 m22 -e signed -b 32
wav float32 s44 -e float -b 32
wav float64 m22 -e float -b 64
wav alaw s44 -e a-law
wav ulaw m22 -e u-law
wav ima s44 -e ima-adpcm
wav ima_m22 m22 -e ima-adpcm
wav tiny_ima tiny -e ima-adpcm
for n in pcm24 pcm32 float32 float64; do sox -R "$n.wav" -e float -b 32 "$n.ref.wav"; done
for n in alaw ulaw ima ima_m22; do sox -R "$n.wav" -e signed -b 16 "$n.ref.wav"; done

# Ogg Vorbis and oggdec.
for n in s44 m22 tiny; do oggenc -Q -q 3 "$n.src.wav" -o "$n.ogg"; done
for n in s44 m22; do oggdec -Q -b 16 -o "$n.ogg.ref.wav" "$n.ogg"; done

# Opus (48000 Hz whatever the input) and opusdec without dither.
for n in s44 m22 tiny; do opusenc --quiet "$n.src.wav" "$n.opus"; done
for n in s44 m22; do opusdec --quiet --no-dither --rate 48000 "$n.opus" "$n.opus.ref.wav"; done

# FLAC, native and in Ogg, 16 and 24 bits, and flac -d.
flac -s -f "s44.src.wav" -o s44.flac
flac -s -f --ogg "m22.src.wav" -o m22.oga
sox -R m22.src.wav -b 24 m22_24.src.wav
flac -s -f m22_24.src.wav -o m22_24.flac
flac -s -f tiny.src.wav -o tiny.flac
flac -s -f -d s44.flac -o s44.flac.ref.wav
flac -s -f -d --ogg m22.oga -o m22.oga.ref.wav
flac -s -f -d m22_24.flac -o m22_24.ref24.wav
sox -R m22_24.ref24.wav -e float -b 32 m22_24.flac.ref.wav

# MP3 with lame's Info tag (encoder delay and padding), for gapless loads.
lame --quiet -b 128 s44.src.wav s44.mp3
lame --quiet -b 64 -m m m22.src.wav m22.mp3
lame --quiet -b 128 tiny.src.wav tiny.mp3

# 10 s of each for the benchmarks.
oggenc -Q -q 3 long.src.wav -o long.ogg
opusenc --quiet long.src.wav long.opus
flac -s -f long.src.wav -o long.flac
lame --quiet -b 128 long.src.wav long.mp3

rm -f m22_24.ref24.wav m22_24.src.wav long.src.wav
