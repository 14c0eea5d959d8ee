#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The output plug-in is code: the game loads it only from its own data
# folder (or the library's snx/ folder), never from a ./data or a
# $SKY_DATA_DIR that someone else filled, even when the media come from
# there. A rogue plug-mm.so marks its loading; the real one must still play.
# Usage: plugin_folder.sh rogue-plug-in
set -euo pipefail
BUILD=${SKY_BUILD_DIR:?}
rogue=${1:?}
source "$(dirname "$0")/game_session.sh"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_DATA_HOME=$work/share SKY_ROGUE_MARK=$work/mark
fail() { echo "FAIL: $*"; cat "$work/err.txt"; exit 1; }

# A stranger's folder: data/ holds an empty font.bmp and a plug-in. The
# media copy gets one too.
mkdir -p "$work/stranger/data" "$work/cwd"
: >"$work/stranger/data/font.bmp"
cp "$rogue" "$work/stranger/data/plug-mm.so"
cp "$rogue" "$work/data/plug-mm.so"

# case | folder the game starts in | environment
cases=(
  "stranger's ./data|$work/stranger|"
  "SKY_DATA_DIR with a plug-in|$work/cwd|SKY_DATA_DIR=$work/data"
  "both|$work/stranger|SKY_DATA_DIR=$work/data"
  "the program's own ./data|$BUILD|"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name folder environment <<<"$row"
  rm -f "$work/mark"
  # shellcheck disable=SC2086
  (cd "$folder" && env $environment "${runner[@]}" "$BUILD/skydroppers" --autopilot --frames 3 2>"$work/err.txt") ||
    fail "$name: exit code $?"
  [ ! -e "$work/mark" ] || fail "$name: the game loaded the plug-in of a folder that is not its own"
  ! grep -q "no sound effects" "$work/err.txt" || fail "$name: the program's own plug-in was not loaded"
  echo "ok: $name"
done
