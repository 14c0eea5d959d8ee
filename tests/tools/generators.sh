#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The media generators make what they are told by name, the same bytes the
# build made from the game's list, and refuse a name they have no recipe
# for without writing anything.
#   generators.sh SFXGEN MIDIGEN BMPGEN WAV_DIR DATA_DIR
set -euo pipefail
sfxgen=$1 midigen=$2 bmpgen=$3 wavs=$4 data=$5
run=${SKY_RUNNER:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# tool, name, file it makes, the build's copy
while read -r tool name file built; do
  out="$work/$tool"
  mkdir -p "$out"
  $run "${!tool}" "$out" "$name" >/dev/null || fail "$tool $name failed"
  [ "$(ls "$out")" = "$file" ] || fail "$tool $name made: $(ls "$out" | tr '\n' ' ')"
  cmp -s "$out/$file" "$built" || fail "$tool $name: $file differs from the build's"
  rm -rf "$out" && mkdir -p "$out"
  status=0
  $run "${!tool}" "$out" "$name" nosuchthing >/dev/null 2>"$work/err" || status=$?
  [ "$status" = 2 ] || fail "$tool with an unknown name exited $status"
  grep -q nosuchthing "$work/err" || fail "$tool does not name the unknown medium: $(cat "$work/err")"
  [ -z "$(ls "$out")" ] || fail "$tool wrote $(ls "$out") before refusing"
  echo "ok: $tool $name"
done <<LIST
sfxgen bomb bomb.wav $wavs/bomb.wav
sfxgen powermissile powermissile.wav $wavs/powermissile.wav
midigen won won.mid $data/won.mid
bmpgen font font.bmp $data/font.bmp
LIST
