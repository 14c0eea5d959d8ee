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

// Which file a path or descriptor names, and its contents' size and time:
// the same for the file the check read and the one the loader maps, unless
// the file was replaced or rewritten in between.
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Opens `path` and checks the file: the open descriptor and the file as it
// was checked, or -1 with the reason in *why.
int open_checked(const char* path, struct stat* checked, std::string* why) {
    const auto fail = [why](const char* text) {
        refuse(why, text);
        return -1;
    };
    if (!path || !*path) return fail("empty path");
    if (std::strlen(path) >= PATH_MAX) return fail("path longer than PATH_MAX");
    // Non-blocking, so that a FIFO in the plug-in's place cannot hold us.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fail(std::strerror(errno));
    struct stat after;
    bool ok = fstat(fd, checked) == 0 || refuse(why, std::strerror(errno));
    ok = ok && elf_check_shared_library(fd, why) == 1;
    if (ok && (fstat(fd, &after) != 0 || !same_file(*checked, after)))
        ok = refuse(why, "the file changed while it was checked");
    if (ok) return fd;
    close(fd);
    return -1;
}

// Hands the checked file to the loader, which opens the path again: the path
// must name the checked file, unchanged, just before the loader opens it and
// when it is done. A file replaced (renamed over, copied in its place) or
// rewritten between the check and the loader is refused: before the loader
// sees it when the change comes first, and closed again when it comes while
// the loader has it. The descriptor kept open meanwhile pins the checked
// file, so that its identity cannot be reused by another one.
void* system_open(const char* path) {
    dynlib_last_error().clear();
    if (!path) return nullptr;
    std::string why;
    struct stat checked, now;
    const int fd = open_checked(path, &checked, &why);
    if (fd < 0) {
        dynlib_last_error() = why;
        return nullptr;
    }
    dynlib_run_after_check(path);
    void* lib = nullptr;
    if (stat(path, &now) != 0 || !same_file(checked, now)) {
        dynlib_last_error() = "the file changed after it was checked";
    } else if (!(lib = dlopen(path, RTLD_NOW | RTLD_LOCAL))) {
        const char* text = dlerror();
        dynlib_last_error() = text ? text : "the loader refused it";
    } else if (fstat(fd, &now) != 0 || !same_file(checked, now) || stat(path, &now) != 0 || !same_file(checked, now)) {
        dlclose(lib);
        lib = nullptr;
        dynlib_last_error() = "the file changed while it was loaded";
    }
    close(fd);
    return lib;
}

void* system_symbol(void* lib, const char* name) { return lib && name ? dlsym(lib, name) : nullptr; }

void system_close(void* lib) {
    if (lib) dlclose(lib);
}

const DynlibOps system_ops = {system_open, system_symbol, system_close};

}  // namespace

int dynlib_check_file(const char* path, std::string* why) {
    struct stat checked;
    const int fd = open_checked(path, &checked, why);
    if (fd < 0) return 0;
    close(fd);
    return 1;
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
