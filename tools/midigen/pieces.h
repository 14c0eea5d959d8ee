// SPDX-License-Identifier: Zlib
// The game's four pieces, composed in code.
#pragma once

#include "smf_writer.h"

Song compose_open();   // title fanfare
Song compose_music();  // the in-game piece, exactly the 165 seconds between restarts
Song compose_won();
Song compose_lost();
