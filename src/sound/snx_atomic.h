// SPDX-License-Identifier: Zlib
// The memory order of the words the API, the mixer and the decoder share:
// each is read and written whole, and nothing else is ordered by it.
#pragma once

#include <atomic>

constexpr std::memory_order snx_relaxed = std::memory_order_relaxed;
