// SPDX-License-Identifier: Zlib
// What a dynamic-library back end (dynlib.cpp, dynlib_web.cpp) gives the
// loader's front (dynlib_front.cpp).
#pragma once

#include <string>

#include "dynlib.h"

// The back end's own ops, used while no test has replaced them.
const DynlibOps* dynlib_platform_ops();
// The text dynlib_error returns, for the back end's open to fill.
std::string& dynlib_last_error();
// Runs the hook of dynlib_set_after_check, if any.
void dynlib_run_after_check(const char* path);
