#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The fixed mix (tests/sound/fixed_mix) from another build against the
# native one (build/), byte for byte:
#   fixed_mix_check.sh arm64   build-arm64's, run under qemu
#   fixed_mix_check.sh web     build-web/wasm's, run by node; then the mix of
#                              Ogg Vorbis files decoded by each build, within
#                              one step a sample (libvorbis decodes in float,
#                              over each platform's own maths library)
# Prints one "check NAME: passed|FAILED" line a mix; exits 1 if one failed.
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
[ "$kind" = web ] || exit $ok

# The Vorbis fixtures of the native build's tests: stereo at 48 kHz, mono at
# 22,050 Hz.
oggs=(build/streams/s48.ogg build/formats/m22.ogg)
vok=0
build/sound_fixed_mix --decoded "$run/native.raw" "${oggs[@]}" || { echo "the native decoded mix failed"; vok=1; }
if [ "$vok" -eq 0 ]; then
  NODE_PATH=${NODE_PATH:-/usr/share/nodejs} node build-web/wasm/sound_fixed_mix.js --decoded "$run/other.raw" \
    "${oggs[@]}" 2>"$run/log" || { echo "the web decoded mix failed:"; tail -c 2000 "$run/log"; vok=1; }
fi
if [ "$vok" -eq 0 ]; then
  /usr/bin/python3 - "$run/native.raw" "$run/other.raw" <<'PY' || vok=1
import array, sys
a, b = (array.array('h', open(p, 'rb').read()) for p in sys.argv[1:3])
if len(a) != len(b):
    sys.exit('the web decoded mix has %d samples, the native one %d' % (len(b), len(a)))
apart = [abs(x - y) for x, y in zip(a, b)]
print('decoded mix: %d of %d samples differ, by at most %d' % (sum(1 for d in apart if d), len(a), max(apart)))
sys.exit(0 if max(apart) <= 1 else 1)
PY
fi
if [ "$vok" -eq 0 ]; then
  echo "check the web Ogg Vorbis mix is within one step of the native one: passed"
else
  echo "check the web Ogg Vorbis mix is within one step of the native one: FAILED"
fi
[ "$ok" -eq 0 ] && [ "$vok" -eq 0 ]
