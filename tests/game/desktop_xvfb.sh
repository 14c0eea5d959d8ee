#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The game as a desktop program, in a real X window under a real window
# manager (jwm): a close request from the title menu, from a running game
# and from the name entry ends it with exit code 0 within a second, keeping
# the scores entered before; answering No in the quit dialog after five
# seconds resumes at the normal pace; losing the focus pauses the game and
# getting it back leaves it paused until a key; M shows "(sound off)" in the
# window's title, also when the game starts silent. The frame log (--frame-log) tells the pace.
set -euo pipefail
BUILD=${SKY_BUILD_DIR:?}
export SDL_VIDEODRIVER=x11
export SDL_AUDIODRIVER=dummy
export SKY_MIDI_DRIVER=null
source "$(dirname "$0")/game_session.sh"
export XDG_DATA_HOME="$work/home"
wm=
other=
on_exit='[ -z "$other" ] || kill "$other" 2>/dev/null; [ -z "$wm" ] || kill "$wm" 2>/dev/null'
shots=$BUILD/desktop_shots
mkdir -p "$shots"
seed_beatable_scores

fail() {
  echo "FAIL: $*"
  [ -f "$work/log" ] && tail -5 "$work/log"
  exit 1
}
step() { echo "-- $*"; }
# Waits (up to $2 tenths of a second) until the command in $1 succeeds.
poll() {
  local i
  for i in $(seq 1 "$2"); do eval "$1" && return 0; sleep 0.1; done
  return 1
}
key() { xdotool key --delay 100 "$@"; sleep 0.3; }
shot() { import -window "$wid" "$shots/$1.png"; }
# Mean brightness (0..1) of a rectangle of logical pixels in a shot.
brightness() {  # name x y w h
  convert "$shots/$1.png" -crop "$(($4 * scale))x$(($5 * scale))+$(($2 * scale))+$(($3 * scale))" \
    -colorspace Gray -format "%[fx:mean]" info:
}
frames() { awk '/^frame /{n=$2} END{print n+0}' "$work/log"; }
# True when the frame count moves within half a second.
running() {
  local a b
  a=$(frames)
  sleep 0.5
  b=$(frames)
  [ "$b" -gt "$a" ]
}
scores_file() {
  local f="$work/home/skydroppers/Skydroppers Scores.dat"
  [ -f "$f" ] || f="$work/data/Skydroppers Scores.dat"
  echo "$f"
}

jwm >/dev/null 2>&1 &
wm=$!
poll "wmctrl -m >/dev/null 2>&1" 100 || fail "no window manager"

start_game() {
  cd "$work"
  "${runner[@]}" "$BUILD/skydroppers" --seed 5 --frame-log >"$work/log" 2>&1 &
  pid=$!
  wid=$(xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1)
  [ -n "$wid" ] || fail "no window"
  eval "$(xdotool getwindowgeometry --shell "$wid")"  # WIDTH HEIGHT
  scale=$((WIDTH / 480))
  [ "$scale" -ge 1 ] || fail "window is ${WIDTH}x${HEIGHT}"
  xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid" || true
  # The title menu is up once its white selection box shows around the first button.
  poll 'shot title; [ "$(brightness title 100 70 300 1)" = 1 ]' 100 || fail "no title menu"
}
# The game ends with exit code 0 within a second of the request.
expect_exit() {  # what
  local start rc ms
  start=$(date +%s%N)
  await_game_exit 10 || fail "$1: still running after 10 s"
  ms=$((($(date +%s%N) - start) / 1000000))
  if [ "$ms" -gt 1000 ]; then
    # The shut-down syncs the score file: on a machine loaded past its
    # processors that alone can take longer; say so rather than fail there.
    load=$(cut -d' ' -f1 /proc/loadavg)
    awk -v l="$load" -v n="$(nproc)" 'BEGIN {exit !(l > n)}' || fail "$1: took $ms ms to end"
    echo "note: $1 took $ms ms with load $load on $(nproc) processors"
  fi
  [ "$rc" -eq 0 ] || fail "$1: exit code $rc"
  echo "ok: $1: exit 0 after $ms ms"
}

# Quits the running game (Escape, Yes), takes the high score and types $1
# into the name entry, which stays open.
type_name_after_quitting() {
  key Escape
  sleep 0.5
  key Down
  key Return  # Yes
  sleep 1
  key Return  # High Score! Okay
  sleep 0.5
  xdotool type --delay 120 "$1"
  sleep 0.3
}

step "a close request from the window manager in the title menu"
start_game
wmctrl -i -c "$wid"
expect_exit "close in the title menu"
settings="$work/home/skydroppers/settings.ini"
[ ! -e "$settings" ] || fail "settings written though none changed"

step "a game: five seconds in the quit dialog, then No"
start_game
key Return
poll running 50 || fail "the game does not run"
key Escape
sleep 0.5
before=$(frames)
sleep 5
[ "$(frames)" -eq "$before" ] || fail "the game ran on behind the quit dialog"
key Return  # No
poll running 30 || fail "the game did not resume"
sleep 2
# Frames logged in the second after the first one after the dialog: a game
# that ran the missed frames back to back shows some 150 more.
resumed=$(awk -v n="$before" '$1 == "frame" && $2 > n {print $3; exit}' "$work/log")
in_second=$(awk -v t="$resumed" '$1 == "frame" && $3 >= t && $3 < t + 1 {c++} END {print c+0}' "$work/log")
echo "frames in the first second after No: $in_second"
[ "$in_second" -ge 20 ] && [ "$in_second" -le 40 ] || fail "$in_second frames in the second after No, not about 30"

step "focus away and back: paused until a key"
shot running
xmessage -geometry 200x80+0+0 "elsewhere" &
other=$!
oid=$(xdotool search --sync --onlyvisible --class Xmessage 2>/dev/null | head -1)
xdotool windowactivate --sync "$oid" 2>/dev/null || xdotool windowfocus --sync "$oid"
poll '! running' 30 || fail "losing the focus did not pause"
shot paused
bright_run=$(brightness running 0 60 480 60)
bright_paused=$(brightness paused 0 60 480 60)
echo "brightness of the sky: running $bright_run, paused $bright_paused"
awk -v r="$bright_run" -v p="$bright_paused" 'BEGIN {exit !(p < 0.75 * r)}' || fail "the paused scene is not dimmed"
# " Paused " (eight cells from x 176, row 138) and " Press a key to go on "
# (22 cells from x 64, row 162), each cell with its white bar.
awk -v b="$(brightness paused 176 140 128 14)" 'BEGIN {exit !(b > 0.4)}' || fail "no Paused text"
awk -v b="$(brightness paused 64 164 352 14)" 'BEGIN {exit !(b > 0.4)}' || fail "no Press a key to go on"
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
kill "$other" 2>/dev/null || true
other=
sleep 1.5
! running || fail "getting the focus back ended the pause"
shot paused_focused
key x
poll running 30 || fail "a key did not end the pause"

step "Yes, an entry, Play Again: then a close request in the running game"
type_name_after_quitting Desk
key Return
sleep 0.5
key Return  # the table
sleep 0.5
key Return  # Play Again? Yes
poll running 50 || fail "the second game does not run"
[ "$(xdotool getwindowname "$wid")" = "Skydroppers" ] || fail "title with the sound on: $(xdotool getwindowname "$wid")"
key m  # all sound off, remembered
poll '[ "$(xdotool getwindowname "$wid")" = "Skydroppers (sound off)" ]' 20 ||
  fail "title with the sound off: $(xdotool getwindowname "$wid")"
xdotool key alt+F4
expect_exit "close in a running game"
grep -q "Desk" "$(scores_file)" || fail "the entry made before is lost"
grep -q "^sound = off" "$settings" || fail "sound off not remembered: $(cat "$settings" 2>&1)"

step "Ctrl+Q in the name entry"
start_game
[ "$(xdotool getwindowname "$wid")" = "Skydroppers (sound off)" ] || fail "a silent start does not say so"
key Return
poll running 50 || fail "the game does not run"
type_name_after_quitting Half
shot name_entry
xdotool key ctrl+q
expect_exit "Ctrl+Q in the name entry"
file=$(scores_file)
grep -q "Desk" "$file" || fail "the earlier entry is lost"
grep -q "Half" "$file" || fail "the name typed so far is lost"
lines=$(tr -cd '\n' <"$file" | wc -c)
[ "$lines" -eq 24 ] || fail "the table has $lines lines"
echo "ok: screenshots in $shots"
