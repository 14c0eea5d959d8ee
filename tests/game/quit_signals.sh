#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SIGTERM and SIGINT end the game through its normal shut-down, with exit
# code 0: headless, and with a video driver that fails (the game then runs
# without a window, which only a signal can end).
set -euo pipefail
BUILD=${SKY_BUILD_DIR:?}
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$work/data" "$work/home"
cp "$BUILD"/data/* "$work/data/"
export XDG_DATA_HOME="$work/home" SDL_AUDIODRIVER=dummy SKY_MIDI_DRIVER=null
cd "$work"

for case in "dummy TERM" "dummy INT" "no_such_driver TERM"; do
  set -- $case
  SDL_VIDEODRIVER=$1 "$BUILD/skydroppers" >"$work/out.txt" 2>&1 &
  pid=$!
  # Into the title menu: the opening pause and the loading take about a second.
  sleep 2
  kill -0 "$pid" 2>/dev/null || { cat "$work/out.txt"; fail "$case: ended by itself"; }
  kill -"$2" "$pid"
  start=$(date +%s%N)
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && fail "$case: still running 5 s after SIG$2"
  set +e
  wait "$pid"
  rc=$?
  set -e
  pid=
  ms=$((($(date +%s%N) - start) / 1000000))
  [ "$rc" -eq 0 ] || { cat "$work/out.txt"; fail "$case: exit code $rc"; }
  echo "ok: $case: exit 0 after ${ms} ms"
done
[ -z "$(find "$work" -name settings.ini)" ] || fail "settings written though none changed"
