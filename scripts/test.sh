#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Sets everything up and runs the whole test suite: the normal build's tests,
# the packager's build without tests, the library alone without FluidSynth,
# the Debian packages (built, checked with lintian, the staged game run), the
# web build in headless Chromium, the arm64 cross build (its tests under
# qemu, its packages), the same tests under AddressSanitizer +
# UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, and
# each fuzzer for a short while.
set -uo pipefail
cd "$(dirname "$0")/.."
# SKY_JOBS: parallel build and test jobs (default: one per processor).
JOBS=${SKY_JOBS:-$(nproc)}
export SKY_JOBS=$JOBS
FUZZ_SECONDS=${SKY_FUZZ_SECONDS:-20}
total_pass=0
total_fail=0
status=0

# Each stage's wall-clock time, reported at the end.
stage_names=()
stage_times=()
stage_start=$SECONDS
stage_name=""
stage() {  # name of the stage that begins now ("" at the end)
  if [ -n "$stage_name" ]; then
    stage_names+=("$stage_name")
    stage_times+=($((SECONDS - stage_start)))
  fi
  stage_name=$1
  stage_start=$SECONDS
  [ -z "$1" ] || echo "== $1"
}

run_ctest() {  # build-dir, extra ctest args...
  local dir=$1; shift
  local log="$dir/ctest.log"
  # A test that fails is run once more: the real-time tests (audio devices,
  # X input) can miss a deadline when the machine is loaded.
  (cd "$dir" && ctest --output-on-failure -j"$JOBS" --repeat until-pass:2 "$@") 2>&1 | tee "$log"
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  if [ -n "$line" ]; then
    local failed total
    failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    total_pass=$((total_pass + total - failed))
    total_fail=$((total_fail + failed))
    [ "$failed" -eq 0 ] || status=1
  elif grep -q 'No tests were found' "$log"; then
    :
  else
    status=1
  fi
}

stage "build and test"
bash scripts/setup.sh || exit 1
run_ctest build

stage "library, plug-in and game alone (BUILD_TESTING=OFF)"
# A packager's build: no test framework may be looked for or included.
if cmake -S . -B build-notest -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
     -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null &&
   cmake --build build-notest -j"$JOBS" >build-notest/build.log 2>&1 &&
   [ -x build-notest/skydroppers ] && [ -f build-notest/data/plug-mm.so ] &&
   ! grep -lE '/(gtest|gmock|benchmark)/' $(find build-notest -name '*.o.d') >/dev/null; then
  echo "notest build: passed"
  total_pass=$((total_pass + 1))
else
  tail -20 build-notest/build.log
  echo "notest build: FAILED"
  total_fail=$((total_fail + 1)); status=1
fi

stage "the library alone (SKY_GAME=OFF, no FluidSynth; SNX_MP3=OFF, no libmad)"
# libsnx, its plug-in and the examples as a library user builds them, in
# the build without the GPL: pkg-config sees only SDL2 and the decoders'
# libraries, no object includes a FluidSynth or libmad header, the library
# needs no libmad and its MP3 loads refuse with a text, and the snx
# component installs the library and nothing else.
lib_ok=1
rm -rf build-lib && mkdir -p build-lib/pkgconfig
for m in sdl2 ogg vorbis vorbisfile flac opus opusfile; do
  pc="$(pkg-config --variable=pcfiledir "$m")/$m.pc"
  [ -f "$pc" ] && ln -s "$pc" build-lib/pkgconfig/ || lib_ok=0
done
if [ $lib_ok = 1 ] &&
   PKG_CONFIG_LIBDIR=$PWD/build-lib/pkgconfig cmake -S . -B build-lib -DCMAKE_BUILD_TYPE=RelWithDebInfo \
     -DSKY_GAME=OFF -DSNX_MP3=OFF >build-lib/configure.log 2>&1 &&
   cmake --build build-lib -j"$JOBS" >build-lib/build.log 2>&1 &&
   [ -f build-lib/libsnx.so ] && [ -f build-lib/data/plug-mm.so ] && [ -x build-lib/examples/play_wav ] &&
   [ ! -e build-lib/skydroppers ] &&
   ! grep -liE 'fluidsynth|mad\.h' $(find build-lib -name '*.o.d') build-lib/compile_commands.json >/dev/null &&
   ! readelf -d build-lib/libsnx.so | grep -q 'libmad' &&
   { SDL_AUDIODRIVER=dummy build-lib/examples/load_from_memory build/mp3/s44.mp3 2>&1 || true; } | grep -q 'has no MP3' &&
   cmake --install build-lib --component snx --prefix "$PWD/build-lib/prefix" >build-lib/install.log 2>&1 &&
   [ -f build-lib/prefix/lib/snx/plug-mm.so ] && [ -f build-lib/prefix/lib/pkgconfig/snx.pc ] &&
   [ -f build-lib/prefix/lib/cmake/snx/snxConfig.cmake ] && [ -f build-lib/prefix/include/snx/snx.h ] &&
   ! (cd build-lib/prefix && find . \( -type f -o -type l \) |
      grep -vE '^\./(include/snx/[a-z_]+\.h|lib/libsnx\.so(\.[0-9.]+)?|lib/pkgconfig/snx\.pc|lib/cmake/snx/[A-Za-z-]+\.cmake|lib/snx/plug-mm\.so)$'); then
  echo "library alone: passed"
  total_pass=$((total_pass + 1))
else
  tail -20 build-lib/configure.log build-lib/build.log build-lib/install.log 2>/dev/null
  (cd build-lib/prefix 2>/dev/null && find . \( -type f -o -type l \) | sort)
  echo "library alone: FAILED"
  total_fail=$((total_fail + 1)); status=1
fi

stage "Debian packages: build, lintian, the staged game as an unprivileged user"
# Each check of the script counts once.
bash scripts/deb_check.sh 2>&1 | tee build-deb.log
deb_pass=$(grep -c '^check .*: passed$' build-deb.log)
deb_fail=$(grep -c '^check .*: FAILED$' build-deb.log)
total_pass=$((total_pass + deb_pass))
total_fail=$((total_fail + deb_fail))
[ "$deb_fail" -eq 0 ] && [ "$deb_pass" -gt 0 ] || { status=1; [ "$deb_pass$deb_fail" = 00 ] && total_fail=$((total_fail + 1)); }

# The browser build: emcc (with libmad for wasm, made once and kept in
# build-web/), then the page in headless Chromium against the desktop
# build's screens and frames. Each check of the script counts once.
stage "web page: emcc build, headless Chromium"
mkdir -p build-web
if SKY_WEB_NATIVE=build bash scripts/web.sh build >build-web/build.log 2>&1; then
  /usr/bin/python3 tests/web/web_test.py --www build-web/www --native build 2>&1 | tee build-web/test.log
  # The fixed mix run by node, byte for byte against the native one.
  bash scripts/fixed_mix_check.sh web 2>&1 | tee -a build-web/test.log
  web_pass=$(grep -c '^check .*: passed' build-web/test.log)
  web_fail=$(grep -c '^check .*: FAILED' build-web/test.log)
  grep -q '^web: .* checks passed, 0 failed$' build-web/test.log || web_fail=$((web_fail + 1))
else
  tail -30 build-web/build.log
  echo "web build: FAILED"
  web_pass=0 web_fail=1
fi
total_pass=$((total_pass + web_pass))
total_fail=$((total_fail + web_fail))
[ "$web_fail" -eq 0 ] || status=1

# The arm64 build: cross-built (the cross packages came with the first
# set-up, before the native build), its tests under qemu except the X ones
# (too timing-sensitive emulated), with a shorter soak, then the seeded
# screenshot against the native game and the arm64 packages with lintian.
# -O2 without debug information (half the compile time, the same code), and
# no benchmarks (qemu says nothing about speed).
stage "arm64: cross build, tests under qemu, packages"
SKY_HOST_ARCH=arm64 SKY_BUILD=build-arm64 SKY_BUILD_TYPE=Release \
  SKY_CMAKE_ARGS="-DCMAKE_C_FLAGS_RELEASE=-O2 -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DSKY_BENCH=OFF" bash scripts/setup.sh || exit 1
SKY_SOAK_FRAMES=10000 run_ctest build-arm64 -LE xvfb
bash scripts/arm64_check.sh 2>&1 | tee build-arm64/check.log
arm_pass=$(grep -c '^check .*: passed$' build-arm64/check.log)
arm_fail=$(grep -c '^check .*: FAILED$' build-arm64/check.log)
total_pass=$((total_pass + arm_pass))
total_fail=$((total_fail + arm_fail))
[ "$arm_fail" -eq 0 ] && [ "$arm_pass" -gt 0 ] || { status=1; [ "$arm_pass$arm_fail" = 00 ] && total_fail=$((total_fail + 1)); }

# The sanitizer builds leave out the benchmarks: none of them is a test.
stage "AddressSanitizer + UndefinedBehaviorSanitizer"
SKY_BUILD=build-asan SKY_BUILD_TYPE=Debug SKY_CMAKE_ARGS="-DSKY_SANITIZE=address,undefined -DSKY_BENCH=OFF" bash scripts/setup.sh || exit 1
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan -LE 'nosan|xvfb'

# Only what the tests labelled tsan need (the target tsan_tests).
stage "ThreadSanitizer"
SKY_BUILD=build-tsan SKY_BUILD_TYPE=RelWithDebInfo SKY_CMAKE_ARGS="-DSKY_SANITIZE=thread -DSKY_BENCH=OFF" \
  SKY_TARGETS=tsan_tests bash scripts/setup.sh || exit 1
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp" run_ctest build-tsan -L tsan

# Only the fuzzers (the target fuzzers). Each runs from the build folder on
# a copy of its seed corpus named by a relative path, as a user would run it.
stage "fuzzers (${FUZZ_SECONDS}s each)"
SKY_BUILD=build-fuzz SKY_CMAKE_ARGS="-DSKY_FUZZ=ON -DSKY_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSKY_SANITIZE=address,undefined" \
  SKY_TARGETS=fuzzers bash scripts/setup.sh || exit 1
while IFS='|' read -r name corpus; do
  [ -n "$name" ] || continue
  work="build-fuzz/corpus-$name"
  rm -rf "$work" && mkdir -p "$work"
  [ -n "$corpus" ] && [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "fuzz: $name"
  if (cd build-fuzz && "./$name" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 "corpus-$name" >"$name.fuzz.log" 2>&1); then
    grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE|INITED)' "build-fuzz/$name.fuzz.log" | tail -1
    total_pass=$((total_pass + 1))
  else
    tail -40 "build-fuzz/$name.fuzz.log"
    total_fail=$((total_fail + 1)); status=1
  fi
  rm -rf "$work"
done < build-fuzz/fuzzers.txt
stage ""

echo
for i in "${!stage_names[@]}"; do
  printf '%6ds  %s\n' "${stage_times[$i]}" "${stage_names[$i]}"
done
printf '%6ds  total\n' "$SECONDS"
echo
echo "${total_pass} passed, ${total_fail} failed"
exit $status
