#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Started where there is no display (no DISPLAY, no WAYLAND_DISPLAY, no
# SDL_VIDEODRIVER), the game says so in one line and ends with exit code 1
# at once, instead of playing in a window nobody sees. A driver named in
# SDL_VIDEODRIVER is taken at its word, one that shows nothing included, and
# --help needs no display.
set -euo pipefail
BUILD=${SKY_BUILD_DIR:?}
source "$(dirname "$0")/game_session.sh"
fail() { echo "FAIL: $*"; cat "$work/err.txt" 2>/dev/null; exit 1; }
headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy SKY_MIDI_DRIVER=null
  XDG_DATA_HOME="$work/share" SKY_DATA_DIR="$work/data")
cd "$work"

for args in "" "--autopilot --frames 3"; do
  set +e
  # shellcheck disable=SC2086
  timeout 20 "${headless[@]}" "${runner[@]}" "$BUILD/skydroppers" $args >"$work/out.txt" 2>"$work/err.txt"
  rc=$?
  set -e
  [ "$rc" -eq 1 ] || fail "'$args': exit code $rc, not 1"
  [ "$(cat "$work/err.txt")" = "skydroppers: no display: start the game from a desktop session, or set SDL_VIDEODRIVER" ] ||
    fail "'$args': not the one line"
  [ ! -s "$work/out.txt" ] || fail "'$args': printed on stdout"
  [ ! -e "$work/share/skydroppers" ] || fail "'$args': the per-user folder was made before the refusal"
done
echo "ok: refused with exit code 1"

"${headless[@]}" "${runner[@]}" "$BUILD/skydroppers" --help >"$work/out.txt" 2>"$work/err.txt" || fail "--help: exit code $?"
grep -q "^usage: skydroppers" "$work/out.txt" || fail "--help printed no usage"

# (dummy: a driver that shows nothing, as SDL's own fallbacks do)
"${headless[@]}" SDL_VIDEODRIVER=dummy "${runner[@]}" "$BUILD/skydroppers" --autopilot --frames 3 2>"$work/err.txt" ||
  fail "SDL_VIDEODRIVER=dummy: exit code $?"
! grep -q "no display" "$work/err.txt" || fail "an explicit driver was refused"
echo "ok"
