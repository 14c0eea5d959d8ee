// SPDX-License-Identifier: Zlib
#include "dynlib.h"
#include "dynlib_backend.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// The loader opens what the path names when it runs: the path must name the
// checked file, unchanged, just before the loader opens it and when it is
// done. A file replaced (renamed over, copied in its place) or rewritten
// between the check and the loader is refused: before the loader sees it
// when the change comes first, and closed again when it comes while the
// loader has it. The descriptor kept open meanwhile pins the checked file, so
// that its identity cannot be reused by another one. Only used where no
// sealed copy can be made (see sealed_open).
void* open_by_path(const char* path) {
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

// The name the loader is given for descriptor `fd`.
std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether a loaded object already carries `name`: the loader takes a name
// it knows for that object without opening anything, and a descriptor's name
// stays with a library loaded through it after the descriptor is closed.
bool name_in_use(const std::string& name) {
    struct Search {
        const std::string* name;
        bool found;
    } search{&name, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && *s->name == info->dlpi_name) s->found = true;
            return s->found ? 1 : 0;
        },
        &search);
    return search.found;
}

// `text` with every mention of the sealed copy's name replaced by `path`.
std::string naming(const std::string& text, const std::string& copy, const char* path) {
    std::string out;
    size_t from = 0;
    for (size_t at; (at = text.find(copy, from)) != std::string::npos;) {
        const size_t end = at + copy.size();
        // "/proc/self/fd/1" is not the start of "/proc/self/fd/12".
        const bool longer = end < text.size() && text[end] >= '0' && text[end] <= '9';
        out.append(text, from, at - from);
        out += longer ? copy : std::string(path);
        from = end;
    }
    out.append(text, from, std::string::npos);
    return out;
}

// Copies the open file `from`, `bytes` long, into a new sealed memory file:
// its contents can no longer change. -1 when no such file can be made
// (*unsupported) or the copy fails (*why).
int sealed_copy(int from, uint64_t bytes, bool* unsupported, std::string* why) {
    // A memory file counts against the file-size limit like any other, and
    // writing past it would raise SIGXFSZ.
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && bytes > limit.rlim_cur) {
        *unsupported = true;
        return -1;
    }
    const int fd = memfd_create("plug-in", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        *unsupported = true;
        return -1;
    }
    std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(bytes, uint64_t{1} << 20)));
    uint64_t done = 0;
    bool ok = true;
    while (ok && done < bytes) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), bytes - done));
        const ssize_t got = pread(from, buffer.data(), want, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = refuse(why, got < 0 ? std::strerror(errno) : "the file changed while it was checked");
            break;
        }
        for (ssize_t put = 0; ok && put < got;) {
            const ssize_t n = write(fd, buffer.data() + put, static_cast<size_t>(got - put));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EFBIG || errno == ENOSPC || errno == ENOMEM)) *unsupported = true;
            if (n <= 0)
                ok = refuse(why, n < 0 ? std::strerror(errno) : "cannot copy the file");
            else
                put += n;
        }
        done += static_cast<uint64_t>(got);
    }
    if (ok && fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        *unsupported = true;
        ok = false;
    }
    if (ok) return fd;
    close(fd);
    return -1;
}

// Loads a sealed copy of the file, made from the one open descriptor the
// check also reads: the loader maps exactly the checked bytes, whatever
// happens to the path or the file later. The copy is handed to the loader
// through its /proc/self/fd name; texts name the real file. *unsupported
// when this system cannot do that (no sealed memory files, no /proc).
void* sealed_open(const char* path, bool* unsupported) {
    std::string why;
    const auto fail = [&why](const std::string& text) {
        dynlib_last_error() = text;
        return nullptr;
    };
    if (!*path) return fail("empty path");
    if (std::strlen(path) >= PATH_MAX) return fail("path longer than PATH_MAX");
    // Non-blocking, so that a FIFO in the plug-in's place cannot hold us.
    const int file = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file < 0) return fail(std::strerror(errno));
    struct stat before, after;
    int copy = -1;
    if (fstat(file, &before) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(before.st_mode)) {
        why = "not a regular file";
    } else {
        copy = sealed_copy(file, static_cast<uint64_t>(before.st_size), unsupported, &why);
        if (copy >= 0 && (fstat(file, &after) != 0 || !same_file(before, after))) {
            close(copy);
            copy = -1;
            why = "the file changed while it was checked";
        }
    }
    close(file);
    if (copy < 0) return *unsupported ? nullptr : fail(why);
    // A name the loader does not know yet for another object. Descriptors
    // taken while looking stay open until the load is done, so that the
    // search moves on.
    std::vector<int> taken;
    std::string name = fd_path(copy);
    while (name_in_use(name)) {
        const int other = fcntl(copy, F_DUPFD_CLOEXEC, copy + 1);
        if (other < 0) break;
        taken.push_back(copy);
        copy = other;
        name = fd_path(copy);
    }
    void* lib = nullptr;
    struct stat seen;
    if (stat(name.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) {
        *unsupported = true;  // no /proc
    } else if (elf_check_shared_library(copy, &why) != 1) {
        dynlib_last_error() = why;
    } else {
        dynlib_run_after_check(path);
        if (!(lib = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL))) {
            const char* text = dlerror();
            dynlib_last_error() = text ? naming(text, name, path) : "the loader refused it";
        }
    }
    close(copy);
    for (const int fd : taken) close(fd);
    return lib;
}

void* system_open(const char* path) {
    dynlib_last_error().clear();
    if (!path) return nullptr;
    bool unsupported = false;
    void* lib = sealed_open(path, &unsupported);
    if (!unsupported) return lib;
    dynlib_last_error().clear();
    return open_by_path(path);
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
