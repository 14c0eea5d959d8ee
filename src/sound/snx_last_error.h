// SPDX-License-Identifier: Zlib
// The calling thread's last failure and the texts of shared refusals.
#pragma once

#include <cstdint>
#include <string>

// The calling thread's last failure (SNX_GET_LASTERROR). snx_error sets it
// with printf formatting and returns 0, so a failure site can return it;
// calls that can fail clear it when they start.
void snx_error_clear();
int32_t snx_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* snx_last_error();
// The refusals many functions share, as snx_error: the engine is not
// initialised; an out or in pointer `argument` of `function` is NULL.
int32_t snx_error_uninitialised();
int32_t snx_error_null(const char* function, const char* argument);
// A path as an error text shows it: very long ones cut in the middle.
std::string snx_shown_path(const std::string& path);
