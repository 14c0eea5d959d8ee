// SPDX-License-Identifier: Zlib
// The loader's front, the same for every back end: the replaceable ops and
// the last error of this thread.
#include "dynlib.h"
#include "dynlib_backend.h"

namespace {

thread_local std::string last_error;
const DynlibOps* current = nullptr;
void (*after_check)(const char* path) = nullptr;

const DynlibOps* ops() { return current ? current : dynlib_platform_ops(); }

}  // namespace

std::string& dynlib_last_error() { return last_error; }
void dynlib_run_after_check(const char* path) {
    if (after_check) after_check(path);
}
void dynlib_set_after_check(void (*hook)(const char* path)) { after_check = hook; }

void* dynlib_open(const char* path) {
    last_error.clear();
    return ops()->open(path);
}
void* dynlib_symbol(void* lib, const char* name) { return ops()->symbol(lib, name); }
void dynlib_close(void* lib) { ops()->close(lib); }
const char* dynlib_error() { return last_error.c_str(); }

const DynlibOps* dynlib_set_ops(const DynlibOps* replacement) {
    const DynlibOps* previous = ops();
    current = replacement;
    return previous;
}
