// SPDX-License-Identifier: Zlib
#include "dynlib.h"

#include <dlfcn.h>

namespace {

void* system_open(const char* path) { return path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr; }

void* system_symbol(void* lib, const char* name) { return lib && name ? dlsym(lib, name) : nullptr; }

void system_close(void* lib) {
    if (lib) dlclose(lib);
}

const DynlibOps system_ops = {system_open, system_symbol, system_close};
const DynlibOps* current = &system_ops;

}  // namespace

void* dynlib_open(const char* path) { return current->open(path); }
void* dynlib_symbol(void* lib, const char* name) { return current->symbol(lib, name); }
void dynlib_close(void* lib) { current->close(lib); }

const DynlibOps* dynlib_set_ops(const DynlibOps* ops) {
    const DynlibOps* previous = current;
    current = ops ? ops : &system_ops;
    return previous;
}
