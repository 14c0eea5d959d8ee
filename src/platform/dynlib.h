// SPDX-License-Identifier: Zlib
// Dynamic libraries: load a shared object, look up an exported symbol, release
// it. The back end is dlopen/dlsym/dlclose; tests may install their own (a fake
// symbol table) to exercise callers on names an ELF toolchain cannot produce.
#pragma once

#include <string>

struct DynlibOps {
    void* (*open)(const char* path);                // null on failure
    void* (*symbol)(void* lib, const char* name);   // null when missing
    void (*close)(void* lib);
};

// The system back end checks the file before handing it to the loader (see
// dynlib_check_file): the loader maps a file as its headers describe it and
// dies of SIGBUS on a truncated one. It reads the file once, through one
// descriptor, into a sealed memory file, checks that copy and gives the
// loader the copy (through its /proc/self/fd name): what is loaded is what
// was checked, whatever happens to the path or the file meanwhile. Texts
// name the real file. A library loaded this way has no directory of its own
// ($ORIGIN): its dependencies must be found by the loader's own search.
// Where the system has no sealed memory files or no /proc, or the file-size
// limit (RLIMIT_FSIZE) is below the file's size, the loader opens
// the path itself, and a file replaced or changed between the check and the
// load is refused ("the file changed after it was checked", "... while it
// was loaded").
void* dynlib_open(const char* path);
void* dynlib_symbol(void* lib, const char* name);
void dynlib_close(void* lib);

// Why the last dynlib_open on this thread failed, empty when it did not
// fail or the back end gave no reason.
const char* dynlib_error();

// 1 when `path` is no longer than PATH_MAX, names a regular file, and passes
// elf_check_shared_library (elf_check.h): an ELF shared object for this
// machine whose segments and dynamic section the loader can follow without
// leaving the file's mapped segments; the file must not change while it is
// checked. Otherwise 0 with the reason in *why.
// A check of damaged files: a library's own code runs when it is loaded.
int dynlib_check_file(const char* path, std::string* why);

// The file of the loaded object (the program or a shared library) that
// holds `address`, as an absolute path; empty when unknown.
std::string dynlib_path_of(const void* address);

// Programs without a dynamic loader (the web build) link their "libraries"
// in and list them here: dynlib_open of any path whose last part is `name`
// gives a library whose symbols are `symbols`, a list ended by a null name.
// Both stay owned by the caller and must outlive every use.
struct DynlibSymbol {
    const char* name;
    void* address;
};
void dynlib_add_builtin(const char* name, const DynlibSymbol* symbols);

// Replaces the back end; null restores the system loader. Returns the previous
// one. Not thread-safe: set it before any library is loaded.
const DynlibOps* dynlib_set_ops(const DynlibOps* ops);

// Tests: `hook` runs in the system back end's dynlib_open after the file
// passed the check and before the loader opens it, with the path
// (null: none), so that a test can change the file in that window. Not
// thread-safe, like dynlib_set_ops.
void dynlib_set_after_check(void (*hook)(const char* path));
