#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The game in a real X window (under Xvfb), played through a real X input
# tool: the title menu, aiming with the mouse and the arrow keys, a power
# missile, the quit dialog, the high-score entry and table, "Play Again?",
# the exit code and the high-score file, kept in the per-user folder and
# seeded from the data folder's file on the first run.
set -euo pipefail
BUILD=${SKY_BUILD_DIR:?}
export SDL_VIDEODRIVER=x11
export SDL_AUDIODRIVER=dummy
export SKY_MIDI_DRIVER=null
source "$(dirname "$0")/game_session.sh"
export XDG_DATA_HOME=$work/share
shots=$BUILD/e2e_shots
mkdir -p "$shots"
seed_beatable_scores

fail() { echo "FAIL: $*"; exit 1; }
step() { echo "-- $*"; }
shot() { import -window root "$shots/$1.png"; }
# Colour of a window pixel (logical 480x320 coordinates) in the last shot.
pixel() {  # name x y
  convert "$shots/$1.png" -format "%[pixel:p{$((wx + $2 * scale + scale / 2)),$((wy + $3 * scale + scale / 2))}]" info:
}
key() { xdotool key --delay 120 "$@"; sleep 0.4; }

cd "$work"
"${runner[@]}" "$BUILD/skydroppers" --seed 11 >"$work/stdout.txt" 2>&1 &
pid=$!

step "window"
wid=$(xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1)
[ -n "$wid" ] || fail "no window"
eval "$(xdotool getwindowgeometry --shell "$wid")"  # WIDTH HEIGHT X Y
scale=$((WIDTH / 480))
wx=$X
wy=$Y
[ "$scale" -ge 1 ] && [ $((HEIGHT / 320)) -eq "$scale" ] || fail "window is ${WIDTH}x${HEIGHT}"
xdotool windowfocus --sync "$wid" || true
# The window carries the game's icon.
# It is set just after the window appears: give it a moment on a busy
# machine. (Read whole first: grep -q would end the pipe early, and the
# SIGPIPE xprop then gets fails the pipeline under pipefail.)
icons=
for _ in $(seq 1 50); do
  icons=$(xprop -id "$wid" _NET_WM_ICON 2>/dev/null || true)
  [[ "$icons" == *"Icon (64 x 64)"* ]] && break
  sleep 0.1
done
[[ "$icons" == *"Icon (64 x 64)"* ]] || fail "no window icon"
# Wait out the opening pause and the loading: the title menu is up once its
# white selection box shows around the first button.
for _ in $(seq 1 60); do
  shot title
  [ "$(pixel title 200 70)" = "srgb(255,255,255)" ] && break
  sleep 0.5
done
[ "$(pixel title 200 70)" = "srgb(255,255,255)" ] || fail "no title menu"
sleep 0.5

step "title menu: Rules, back to the menu, Scoring, back, Play"
key Down
key Return
sleep 1.5
shot rules
key Return
sleep 1
key Down
key Down
key Return
sleep 1.5
shot scoring
key Return
sleep 1
shot title_again
key Return
sleep 1

step "aim with the mouse, then with the arrow keys"
xdotool mousemove --window "$wid" $((240 * scale)) $((100 * scale))
sleep 0.5
key Left Left Up
eval "$(xdotool getmouselocation --shell)"
[ $(((X - wx) / scale)) -eq 160 ] && [ $(((Y - wy) / scale)) -eq 60 ] || fail "pointer at $(((X - wx) / scale)),$(((Y - wy) / scale)), not 160,60"

step "click for a power missile"
xdotool mousedown 1; sleep 0.15; xdotool mouseup 1
sleep 0.5
shot power_missile
sleep 2
shot scene
# The cannon stands at the bottom centre, brown with its black barrel; the
# click used one of the four power missiles, so the fourth bar is gone.
[ "$(pixel scene 220 290)" = "srgb(144,96,16)" ] || fail "no cannon base: $(pixel scene 220 290)"
[ "$(pixel scene 232 316)" = "srgb(0,0,0)" ] || fail "no first power-missile bar"
[ "$(pixel scene 232 301)" != "srgb(0,0,0)" ] || fail "the fourth bar is still there"

step "Escape: Quit Game? No resumes the game"
key Escape
sleep 0.8
shot quit_dialog
key Return  # No
sleep 1
kill -0 "$pid" || fail "the game ended on No"

step "Escape: Quit Game? Yes"
key Escape
sleep 0.8
key Down
key Return
sleep 1.5

step "High Score! Okay, then type a name"
shot high_score
key Return
sleep 1
xdotool type --delay 150 "Tester"
sleep 0.5
shot name_entry
key Return
sleep 1

step "the table"
shot table
key Return
sleep 1

step "Play Again? Yes: a fresh game at once"
shot play_again
key Return
sleep 1.5
shot second_game
[ "$(pixel second_game 232 301)" = "srgb(0,0,0)" ] || fail "the new game has not four power missiles"
key Escape
sleep 0.8
key Down
key Return
sleep 1.5

step "a second entry"
key Return
sleep 1
xdotool type --delay 150 "Again"
sleep 0.5
key Return
sleep 1
key Return
sleep 1

step "Play Again? No"
key Down
key Return

step "exit"
await_game_exit 10 || fail "still running"
[ "$rc" -eq 0 ] || { cat "$work/stdout.txt"; fail "exit code $rc"; }

step "high-score file"
seed="$work/data/Skydroppers Scores.dat"
[ "$(sed -n 2p "$seed" | tr -d '\r')" = "Nobody 1" ] || fail "the data folder's file was changed"
file="$work/share/skydroppers/Skydroppers Scores.dat"
[ -f "$file" ] || fail "no high-score file in the per-user folder"
lines=$(tr -cd '\n' <"$file" | wc -c)
[ "$lines" -eq 24 ] || fail "$lines lines"
crlf=$(grep -c $'\r$' "$file")
[ "$crlf" -eq 24 ] || fail "only $crlf lines end in CR LF"
line() { sed -n "$1p" "$file" | tr -d '\r'; }
for n in 1 3; do [[ "$(line $n)" =~ ^\ [0-9]+$ ]] || fail "score line $n: '$(line $n)'"; done
# Best first; of equal scores the older entry stays above.
case "$(line 2)/$(line 4)" in
  Tester/Again) [ "$(line 1)" -ge "$(line 3)" ] || fail "order of $(line 1) and $(line 3)" ;;
  Again/Tester) [ "$(line 1)" -gt "$(line 3)" ] || fail "Again placed above an equal score" ;;
  *) fail "names '$(line 2)' and '$(line 4)'" ;;
esac
[ "$(sed -n 5p "$file" | tr -d '\r')" = "-1" ] || fail "third score line"
[ "$(sed -n 6p "$file" | tr -d '\r')" = "Nobody 1" ] || fail "third name line"
[ "$(sed -n 24p "$file" | tr -d '\r')" = "Nobody 10" ] || fail "last name line"
echo "ok: scores$(line 1) and$(line 3), screenshots in $shots"
