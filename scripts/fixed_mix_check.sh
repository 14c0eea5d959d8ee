#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The fixed mix (tests/sound/fixed_mix) from another build against the
# native one (build/), byte for byte:
#   fixed_mix_check.sh arm64   build-arm64's, run under qemu
#   fixed_mix_check.sh web     build-web/wasm's, run by node
# Prints one "check NAME: passed|FAILED" line; exits 1 if it failed.
set -uo pipefail
cd "$(dirname "$0")/.."
kind=${1:?arm64 or web}
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
ok=0
build/sound_fixed_mix "$run/native.raw" || { echo "the native fixed mix failed"; ok=1; }
case $kind in
  arm64) /usr/bin/qemu-aarch64 build-arm64/sound_fixed_mix "$run/other.raw" 2>"$run/log" ;;
  web) NODE_PATH=${NODE_PATH:-/usr/share/nodejs} node build-web/wasm/sound_fixed_mix.js "$run/other.raw" 2>"$run/log" ;;
  *) echo "fixed_mix_check.sh: arm64 or web" >&2; exit 2 ;;
esac || { echo "the $kind fixed mix failed:"; tail -c 2000 "$run/log"; ok=1; }
if [ "$ok" -eq 0 ]; then
  cmp "$run/native.raw" "$run/other.raw" || { echo "the $kind build mixed other bytes"; ok=1; }
fi
if [ "$ok" -eq 0 ]; then
  echo "check the $kind fixed mix equals the native one ($(stat -c %s "$run/native.raw") bytes): passed"
else
  echo "check the $kind fixed mix equals the native one: FAILED"
fi
exit $ok
