// SPDX-License-Identifier: Zlib
// Dynamic libraries in a web page: there is no loader, so the "libraries"
// are linked into the program and listed in a table by name. Opening a path
// finds the entry named like the path's last part; its symbols come from the
// entry's own list.
#include <cstring>
#include <string>
#include <vector>

#include "dynlib.h"
#include "dynlib_backend.h"

namespace {

struct Entry {
    std::string name;
    const DynlibSymbol* symbols;
};

std::vector<Entry>& table() {
    static std::vector<Entry> entries;
    return entries;
}

const char* last_part(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void* table_open(const char* path) {
    dynlib_last_error().clear();
    if (!path || !*path) {
        dynlib_last_error() = "empty path";
        return nullptr;
    }
    for (Entry& e : table())
        if (e.name == last_part(path)) return &e;
    dynlib_last_error() = "no such library in this program";
    return nullptr;
}

void* table_symbol(void* lib, const char* name) {
    if (!lib || !name) return nullptr;
    for (const DynlibSymbol* s = static_cast<Entry*>(lib)->symbols; s->name; ++s)
        if (std::strcmp(s->name, name) == 0) return s->address;
    return nullptr;
}

void table_close(void*) {}

const DynlibOps table_ops = {table_open, table_symbol, table_close};

}  // namespace

void dynlib_add_builtin(const char* name, const DynlibSymbol* symbols) {
    if (name && symbols) table().push_back({name, symbols});
}

int dynlib_check_file(const char* path, std::string* why) {
    if (path && *path) return 1;
    if (why) *why = "empty path";
    return 0;
}

const DynlibOps* dynlib_platform_ops() { return &table_ops; }

// The program is the page's script; the libraries have no files.
std::string dynlib_path_of(const void*) { return {}; }
