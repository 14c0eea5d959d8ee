#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
set -euo pipefail
src=${1:?} man=${2:?} game=${3:?} readme=${4:?}
# What runs the built game: nothing, or a cross build's emulator.
read -r -a runner <<<"${SKY_RUNNER:-}"
fail() { echo "FAIL: $*"; exit 1; }
desktop-file-validate "$src/skydroppers.desktop" || fail "desktop entry"
appstreamcli validate --no-net --pedantic "$src"/*.metainfo.xml || fail "AppStream data"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "manual page: $warnings"
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$man" 2>/dev/null | col -b)
for option in $("${runner[@]}" "$game" --help | grep -oE '^  --[a-z-]+' | sort -u); do
  grep -q -- "$option" <<<"$page" || fail "the manual does not name $option"
done
for setting in $("${runner[@]}" "$game" --help | grep -oE '^  (SKY|SDL|XDG)_[A-Z_]+|^  TMPDIR' | sort -u); do
  grep -q -- "$setting" <<<"$page" || fail "the manual does not name $setting"
done

# The controls: every key, button and gesture in --help's "Keys" block, and
# the gamepad's buttons, are named in the manual's CONTROLS and in the
# README's "Playing"; the AppStream data declares the kinds of control.
help=$("${runner[@]}" "$game" --help)
controls=$(sed -n '/^CONTROLS$/,/^OPTIONS$/p' <<<"$page")
playing=$(sed -n '/^## Playing$/,/^## [^P]/p' "$readme")
[ -n "$controls" ] || fail "the manual has no CONTROLS section"
[ -n "$playing" ] || fail "the README has no Playing section"
names=$(sed -n '/^Keys:$/,/^$/p' <<<"$help" | grep -E '^  [^ ]' | sed -E 's/^  //; s/  .*//' | tr ',' '\n' |
  sed -E 's/^ +//; s/ +$//' | grep -v '^$')
[ "$(wc -l <<<"$names")" -ge 12 ] || fail "--help's Keys block names only: $names"
while IFS= read -r name; do
  grep -qiwF -- "$name" <<<"$controls" || fail "the manual's CONTROLS do not name $name"
  grep -qiwF -- "$name" <<<"$playing" || fail "the README's Playing does not name $name"
done < <(printf '%s\n' "$names" "left stick" "d-pad" "Back" "Start" "another window")
for text in "$help" "$page" "$playing"; do
  grep -qF "settings.ini" <<<"$text" || fail "settings.ini is not among the files: ${text:0:60}"
  grep -qiF "left stick" <<<"$text" || fail "the gamepad's mapping is missing: ${text:0:60}"
done
grep -qi "desktop session" "$readme" || fail "the README does not say the game needs a desktop session"
grep -qF "build/skydroppers" "$readme" || fail "the README does not say how to start the game again"
for control in pointing keyboard gamepad; do
  grep -q "<control>$control</control>" "$src"/*.metainfo.xml || fail "AppStream does not declare $control"
done
echo ok
