#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Sets everything up and starts the game from the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cd build
exec ./skydroppers "$@"
