// SPDX-License-Identifier: Zlib
// The whole UI kit in one include.
#pragma once

#include "uikit/blit.h"
#include "uikit/dialog.h"
#include "uikit/high_scores.h"
#include "uikit/input.h"
#include "uikit/music.h"
#include "platform/runtime.h"
#include "uikit/screen.h"
#include "uikit/text.h"
#include "uikit/text_entry.h"
