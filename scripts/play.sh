#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Installs what building and playing needs, builds only the game (with its
# media and output plug-in) into build/, and starts it. SKY_JOBS sets the
# number of build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
SKY_SETUP=play bash scripts/setup.sh
cd build
exec ./skydroppers "$@"
