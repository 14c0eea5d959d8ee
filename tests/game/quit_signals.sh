#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SIGTERM and SIGINT end the game through its normal shut-down, with exit
# code 0: headless, and with a video driver that fails (the game then runs
# without a window, which only a signal can end).
set -euo pipefail
BUILD=${SKY_BUILD_DIR:?}
source "$(dirname "$0")/game_session.sh"
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$work/home"
export XDG_DATA_HOME="$work/home" SDL_AUDIODRIVER=dummy SKY_MIDI_DRIVER=null
cd "$work"

for case in "dummy TERM" "dummy INT" "no_such_driver TERM"; do
  set -- $case
  SDL_VIDEODRIVER=$1 "${runner[@]}" "$BUILD/skydroppers" >"$work/out.txt" 2>&1 &
  pid=$!
  # Into the title menu: the opening pause and the loading take about a second.
  sleep 2
  kill -0 "$pid" 2>/dev/null || { cat "$work/out.txt"; fail "$case: ended by itself"; }
  kill -"$2" "$pid"
  start=$(date +%s%N)
  await_game_exit 5 || fail "$case: still running 5 s after SIG$2"
  ms=$((($(date +%s%N) - start) / 1000000))
  [ "$rc" -eq 0 ] || { cat "$work/out.txt"; fail "$case: exit code $rc"; }
  echo "ok: $case: exit 0 after ${ms} ms"
done
[ -z "$(find "$work" -name settings.ini)" ] || fail "settings written though none changed"
