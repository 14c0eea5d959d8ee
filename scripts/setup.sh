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
#   SKY_HOST_ARCH   arm64: cross-build for arm64 (cmake/aarch64-linux-gnu.cmake),
#                   into build-arm64/ unless SKY_BUILD says otherwise
set -euo pipefail
cd "$(dirname "$0")/.."
MODE=${SKY_SETUP:-all}
JOBS=${SKY_JOBS:-$(nproc)}
HOST_ARCH=${SKY_HOST_ARCH:-}
case "$HOST_ARCH" in
  "" | arm64) ;;
  *) echo "setup: SKY_HOST_ARCH must be empty or arm64, not $HOST_ARCH" >&2; exit 1 ;;
esac

# Building and playing: compilers, the libraries (the sound engine's
# decoders among them), lame for the sound effects, the SoundFont for the
# music.
PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libmad0-dev libfluidsynth-dev timgm6mb-soundfont lame
  libvorbis-dev libogg-dev libflac-dev libopusfile-dev libopus-dev
)
# The web build: Emscripten, sox for the recorded music, and headless
# Chromium driven by selenium for its tests.
WEB_PACKAGES=(emscripten sox chromium chromium-driver python3-selenium dpkg-dev)
if [ "$MODE" = web ]; then
  PACKAGES+=("${WEB_PACKAGES[@]}")
elif [ "$MODE" != play ]; then
  PACKAGES+=("${WEB_PACKAGES[@]}")
  # Tests, sanitizer and fuzz builds, the real-window and audio checks (a
  # small window manager for close requests and focus), the encoders and
  # reference decoders of the sound formats' test media, the Debian
  # package check, OpenAL Soft as the mixer benchmark's peer, and a
  # PulseAudio daemon for the device-loss test's private sound server.
  PACKAGES+=(
    vorbis-tools flac opus-tools pulseaudio pulseaudio-utils
    git libgtest-dev libgmock-dev libbenchmark-dev libopenal-dev
    clang libclang-rt-14-dev
    sox xvfb xauth xdotool x11-utils imagemagick librsvg2-bin jwm wmctrl
    debhelper dpkg-dev fakeroot lintian appstream desktop-file-utils man-db util-linux
  )
fi
# The arm64 cross build and its tests under qemu (the test script's arm64
# stage). The arm64 libraries install beside the amd64 ones; libmad0-dev is
# the exception (not co-installable) and is unpacked into the build folder
# below. Installing them can upgrade amd64 packages (libc6 among them), so
# they come before any build.
if { [ "$MODE" != play ] && [ "$MODE" != web ]; } || [ -n "$HOST_ARCH" ]; then
  CROSS=(
    crossbuild-essential-arm64 qemu-user
    libsdl2-dev:arm64 libfluidsynth-dev:arm64 libmad0:arm64
    libvorbis-dev:arm64 libogg-dev:arm64 libflac-dev:arm64 libopusfile-dev:arm64 libopus-dev:arm64
  )
  [ "$MODE" = play ] || CROSS+=(libgtest-dev:arm64 libgmock-dev:arm64 libbenchmark-dev:arm64)
  PACKAGES+=("${CROSS[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [ -n "${CROSS+x}" ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $SUDO dpkg --add-architecture arm64
  fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

BUILD=${SKY_BUILD:-build}
CROSS_ARGS=()
if [ "$HOST_ARCH" = arm64 ]; then
  BUILD=${SKY_BUILD:-build-arm64}
  # libmad0-dev:arm64 unpacked into the build folder, with a pkg-config file
  # pointing there; its library is the installed libmad0:arm64.
  mad=$(realpath -m "$BUILD")/mad
  if [ ! -f "$mad/pkgconfig/mad.pc" ]; then
    rm -rf "$mad" && mkdir -p "$mad/pkgconfig"
    (cd "$mad" && apt-get download -qq libmad0-dev:arm64 2>/dev/null)
    dpkg-deb -x "$mad"/libmad0-dev_*_arm64.deb "$mad/root"
    ln -sf /usr/lib/aarch64-linux-gnu/libmad.so.0 "$mad/root/usr/lib/aarch64-linux-gnu/libmad.so"
    cat >"$mad/pkgconfig/mad.pc" <<PC
prefix=$mad/root/usr
libdir=\${prefix}/lib/aarch64-linux-gnu
includedir=\${prefix}/include

Name: mad
Description: MPEG Audio Decoder (arm64, unpacked)
Version: $(dpkg-deb -f "$mad"/libmad0-dev_*_arm64.deb Version | sed 's/-.*//')
Libs: -L\${libdir} -lmad
Cflags: -I\${includedir}
PC
  fi
  CROSS_ARGS=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" -DSKY_PKG_CONFIG_PATH="$mad/pkgconfig")
fi
if [ "$MODE" = web ]; then
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=${SKY_BUILD_TYPE:-RelWithDebInfo} -DBUILD_TESTING=OFF ${SKY_CMAKE_ARGS:-} >/dev/null
  cmake --build "$BUILD" -j"$JOBS" --target sky_pictures game_effects midi_pieces midirender sky_icons
elif [ "$MODE" = play ]; then
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=${SKY_BUILD_TYPE:-RelWithDebInfo} -DBUILD_TESTING=OFF "${CROSS_ARGS[@]}" ${SKY_CMAKE_ARGS:-} >/dev/null
  # The program pulls in its media and the output plug-in.
  cmake --build "$BUILD" -j"$JOBS" --target skydroppers
else
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=${SKY_BUILD_TYPE:-RelWithDebInfo} -DBUILD_TESTING=ON "${CROSS_ARGS[@]}" ${SKY_CMAKE_ARGS:-} >/dev/null
  cmake --build "$BUILD" -j"$JOBS" ${SKY_TARGETS:+--target $SKY_TARGETS}
fi
