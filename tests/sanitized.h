// SPDX-License-Identifier: Zlib
// Whether the test program is built with sanitizers (SKY_SANITIZE): the slow
// cases then go through a lighter table, so the sanitizer stages stay short
// without dropping any case.
#pragma once

#ifdef SKY_SANITIZED
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
