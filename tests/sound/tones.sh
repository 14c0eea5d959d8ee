# SPDX-License-Identifier: Zlib
# Sourced by the fixture scripts: tone FILE rate channels seconds freq
# [freq-right] writes a 16-bit sine tone (two, one per channel, in stereo)
# 6 dB below full scale.
tone() {
  local file=$1 rate=$2 ch=$3 secs=$4 f=$5 g=${6:-$5}
  if [ "$ch" = 2 ]; then
    sox -R -n -r "$rate" -b 16 -c 2 "$file" synth "$secs" sine "$f" sine "$g" gain -6
  else
    sox -R -n -r "$rate" -b 16 -c 1 "$file" synth "$secs" sine "$f" gain -6
  fi
}
