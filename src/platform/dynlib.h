// SPDX-License-Identifier: Zlib
// Dynamic libraries: load a shared object, look up an exported symbol, release
// it. The back end is dlopen/dlsym/dlclose; tests may install their own (a fake
// symbol table) to exercise callers on names an ELF toolchain cannot produce.
#pragma once

struct DynlibOps {
    void* (*open)(const char* path);                // null on failure
    void* (*symbol)(void* lib, const char* name);   // null when missing
    void (*close)(void* lib);
};

void* dynlib_open(const char* path);
void* dynlib_symbol(void* lib, const char* name);
void dynlib_close(void* lib);

// Replaces the back end; null restores the system loader. Returns the previous
// one. Not thread-safe: set it before any library is loaded.
const DynlibOps* dynlib_set_ops(const DynlibOps* ops);
