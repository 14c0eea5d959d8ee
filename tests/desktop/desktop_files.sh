#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
set -euo pipefail
src=${1:?} man=${2:?} game=${3:?}
fail() { echo "FAIL: $*"; exit 1; }
desktop-file-validate "$src/skydroppers.desktop" || fail "desktop entry"
appstreamcli validate --no-net --pedantic "$src"/*.metainfo.xml || fail "AppStream data"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "manual page: $warnings"
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$man" 2>/dev/null | col -b)
for option in $("$game" --help | grep -oE '^  --[a-z-]+' | sort -u); do
  grep -q -- "$option" <<<"$page" || fail "the manual does not name $option"
done
for setting in $("$game" --help | grep -oE '^  (SKY|SDL|XDG)_[A-Z_]+|^  TMPDIR' | sort -u); do
  grep -q -- "$setting" <<<"$page" || fail "the manual does not name $setting"
done
echo ok
