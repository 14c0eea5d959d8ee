// SPDX-License-Identifier: Zlib
#include "dynlib.h"
#include "dynlib_backend.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "elf_check.h"

namespace {

bool refuse(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

void* system_open(const char* path) {
    dynlib_last_error().clear();
    if (!path) return nullptr;
    std::string why;
    if (!dynlib_check_file(path, &why)) {
        dynlib_last_error() = why;
        return nullptr;
    }
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* text = dlerror();
        dynlib_last_error() = text ? text : "the loader refused it";
    }
    return lib;
}

void* system_symbol(void* lib, const char* name) { return lib && name ? dlsym(lib, name) : nullptr; }

void system_close(void* lib) {
    if (lib) dlclose(lib);
}

const DynlibOps system_ops = {system_open, system_symbol, system_close};

}  // namespace

int dynlib_check_file(const char* path, std::string* why) {
    if (!path || !*path) return refuse(why, "empty path");
    if (std::strlen(path) >= PATH_MAX) return refuse(why, "path longer than PATH_MAX");
    // Non-blocking, so that a FIFO in the plug-in's place cannot hold us.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return refuse(why, std::strerror(errno));
    const bool ok = elf_check_shared_library(fd, why) == 1;
    close(fd);
    return ok ? 1 : 0;
}

const DynlibOps* dynlib_platform_ops() { return &system_ops; }

std::string dynlib_path_of(const void* address) {
    Dl_info info;
    link_map* map = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP)) return {};
    std::string name;
    if (map && map->l_name && map->l_name[0] != '\0') {
        name = map->l_name;
    } else {
        // The program itself has no name in the link map.
        char buf[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return {};
        name.assign(buf, static_cast<size_t>(n));
    }
    char* real = realpath(name.c_str(), nullptr);
    if (!real) return name[0] == '/' ? name : std::string();
    std::string out = real;
    std::free(real);
    return out;
}
