#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Installs the Debian packages the project needs (only those missing),
# then configures and builds into build/ (or $SKY_BUILD).
#   SKY_SETUP=play  only what building and playing needs, and only the game's
#                   targets (no tests, benchmarks or fuzzers): a quick first start
#   SKY_SETUP=web   what the web build needs (scripts/web.sh), and only the
#                   native media generators and music renderer it runs
#   otherwise       everything the test script needs, and every target
#   SKY_JOBS        build jobs (default: the number of processors)
#   SKY_TARGETS     build only these targets instead of every one
set -euo pipefail
cd "$(dirname "$0")/.."
MODE=${SKY_SETUP:-all}
JOBS=${SKY_JOBS:-$(nproc)}

# Building and playing: compilers, the libraries, lame for the sound effects,
# the SoundFont for the music.
PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libmad0-dev libfluidsynth-dev timgm6mb-soundfont lame
)
# The web build: Emscripten, sox for the recorded music, and headless
# Chromium driven by selenium for its tests.
WEB_PACKAGES=(emscripten sox chromium chromium-driver python3-selenium dpkg-dev)
if [ "$MODE" = web ]; then
  PACKAGES+=("${WEB_PACKAGES[@]}")
elif [ "$MODE" != play ]; then
  PACKAGES+=("${WEB_PACKAGES[@]}")
  # Tests, sanitizer and fuzz builds, the real-window and audio checks (a
  # small window manager for close requests and focus), and the Debian
  # package check.
  PACKAGES+=(
    git libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    sox xvfb xauth xdotool x11-utils imagemagick librsvg2-bin jwm wmctrl
    debhelper dpkg-dev fakeroot lintian appstream desktop-file-utils man-db util-linux
  )
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

BUILD=${SKY_BUILD:-build}
if [ "$MODE" = web ]; then
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=${SKY_BUILD_TYPE:-RelWithDebInfo} -DBUILD_TESTING=OFF ${SKY_CMAKE_ARGS:-} >/dev/null
  cmake --build "$BUILD" -j"$JOBS" --target sky_pictures game_effects midi_pieces midirender
elif [ "$MODE" = play ]; then
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=${SKY_BUILD_TYPE:-RelWithDebInfo} -DBUILD_TESTING=OFF ${SKY_CMAKE_ARGS:-} >/dev/null
  # The program pulls in its media and the output plug-in.
  cmake --build "$BUILD" -j"$JOBS" --target skydroppers
else
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=${SKY_BUILD_TYPE:-RelWithDebInfo} -DBUILD_TESTING=ON ${SKY_CMAKE_ARGS:-} >/dev/null
  cmake --build "$BUILD" -j"$JOBS" ${SKY_TARGETS:+--target $SKY_TARGETS}
fi
