# SPDX-License-Identifier: Zlib
# Cross build for 64-bit Arm Debian (arm64) on another Debian machine:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Needs crossbuild-essential-arm64, qemu-user and the arm64 -dev packages
# (dpkg --add-architecture arm64); scripts/setup.sh with SKY_HOST_ARCH=arm64
# sets all of it up. Programs the build runs (the media generators) and the
# tests run under qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Plain qemu: the arm64 loader and libraries come from the multiarch folders.
# With -L /usr/aarch64-linux-gnu the cross toolchain's loader meets the
# multiarch libc, and threaded programs can hang.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64)

# Only arm64 pkg-config files. SKY_PKG_CONFIG_PATH adds folders of .pc files
# for libraries unpacked beside the build (libmad0-dev:arm64 cannot be
# installed beside the amd64 one).
# The environment is the process's: compiler checks, which read this file
# again without the cache, must leave it as the first reading set it.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
if(SKY_PKG_CONFIG_PATH)
  set(ENV{PKG_CONFIG_PATH} "${SKY_PKG_CONFIG_PATH}")
endif()

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
