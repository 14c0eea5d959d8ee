#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# FIFOs, devices, folders and file-size limits where the game reads and
# writes: nothing blocks, nothing kills the game, each failure is one line
# on stderr with its reason, the old score file stays and no temporary is
# left. A --screenshot that cannot be written ends with exit code 1.
set -euo pipefail
BUILD=${SKY_BUILD_DIR:?}
source "$(dirname "$0")/game_session.sh"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_DATA_HOME=$work/share SKY_DATA_DIR=$work/data
scores="$work/share/skydroppers/Skydroppers Scores.dat"
table=$(printf '%s\r\n' 7 Kept 6 Kept 5 Kept 4 Kept 3 Kept 2 Kept 1 Kept 1 Kept 1 Kept 1 Kept 1 Kept 1 Kept)
fail() { echo "FAIL: $name: $*"; cat "$work/err.txt"; exit 1; }

# The table as another program might write it: a save that goes through
# rewrites it in the game's own layout, one that fails must leave it as it is.
# case | set-up in $work | file-size limit (blocks) | extra options | exit code | a line on stderr (regex)
cases=(
  "FIFO for the background|rm data/background.bmp; mkfifo data/background.bmp|unlimited||0|missing $work/data/background.bmp: not a regular file"
  "FIFO for an effect|rm data/bomb.mp3; mkfifo data/bomb.mp3|unlimited||0|missing $work/data/bomb.mp3: not a regular file"
  "file-size limit at start-up|:|64||0|sound effect $work/data/cannon.mp3 does not load"
  "file-size limit at the save|:|0||0|cannot save the high scores to $scores: File too large"
  "screenshot to a FIFO|mkfifo shot.bmp|unlimited|--screenshot $work/shot.bmp|1|cannot save the screenshot to $work/shot.bmp: not a regular file"
  "screenshot to a full device|:|unlimited|--screenshot /dev/full|1|cannot save the screenshot to /dev/full: not a regular file"
  "screenshot to a folder|mkdir shots|unlimited|--screenshot $work/shots|1|cannot save the screenshot to $work/shots: "
  "screenshot into a missing folder|:|unlimited|--screenshot $work/none/shot.bmp|1|cannot save the screenshot to $work/none/shot.bmp: No such file or directory"
  "screenshot beyond the file-size limit|:|64|--screenshot $work/big.bmp|1|cannot save the screenshot to $work/big.bmp: File too large"
  "screenshot written|:|unlimited|--screenshot $work/ok.bmp|0|"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name setup limit options code line <<<"$row"
  rm -rf "$work/data" "$work/share" "$work/shot.bmp" "$work/shots" "$work/big.bmp" "$work/ok.bmp"
  mkdir -p "$work/data" "$work/share/skydroppers"
  cp "$BUILD"/data/* "$work/data/"
  printf '%s' "$table" >"$scores"
  (cd "$work" && eval "$setup")
  # stderr goes through a pipe: under the limit the game could not write a
  # file, its message neither.
  set +e
  # shellcheck disable=SC2086
  (ulimit -f "$limit" && cd "$work" && timeout 60 "${runner[@]}" "$BUILD/skydroppers" --autopilot --frames 3 $options 2>&1 >/dev/null) |
    cat >"$work/err.txt"
  rc=${PIPESTATUS[0]}
  set -e
  [ $rc -ne 124 ] || fail "the game hung"
  [ $rc -eq "$code" ] || fail "exit code $rc, not $code"
  [ -z "$line" ] || grep -qE "^skydroppers: $line" "$work/err.txt" || fail "no line \"$line\""
  if [ "$limit" = 0 ]; then
    [ "$(cat "$scores")" = "$table" ] || fail "the old score file was not kept"
  else
    [ -s "$scores" ] || fail "the score file was lost"
  fi
  leftovers=$(find "$work/share/skydroppers" -name 'Skydroppers Scores.dat.*')
  [ -z "$leftovers" ] || fail "a temporary was left: $leftovers"
  echo "ok: $name"
done
