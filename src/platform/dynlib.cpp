// SPDX-License-Identifier: Zlib
#include "dynlib.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

thread_local std::string last_error;

#if UINTPTR_MAX == 0xFFFFFFFFu
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
constexpr unsigned char native_class = ELFCLASS32;
#else
using Ehdr = Elf64_Ehdr;
using Phdr = Elf64_Phdr;
constexpr unsigned char native_class = ELFCLASS64;
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char native_data = ELFDATA2LSB;
#else
constexpr unsigned char native_data = ELFDATA2MSB;
#endif
#if defined(__x86_64__)
constexpr int native_machine = EM_X86_64;
#elif defined(__i386__)
constexpr int native_machine = EM_386;
#elif defined(__aarch64__)
constexpr int native_machine = EM_AARCH64;
#elif defined(__arm__)
constexpr int native_machine = EM_ARM;
#else
constexpr int native_machine = -1;  // not checked
#endif

bool read_at(int fd, void* out, size_t n, off_t at) {
    auto* p = static_cast<char*>(out);
    while (n > 0) {
        const ssize_t got = pread(fd, p, n, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
        at += got;
    }
    return true;
}

bool refuse(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

bool check_fd(int fd, std::string* why) {
    struct stat st;
    if (fstat(fd, &st) != 0) return refuse(why, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return refuse(why, "not a regular file");
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    Ehdr h;
    if (size < sizeof h || !read_at(fd, &h, sizeof h, 0)) return refuse(why, "too short for an ELF header");
    if (std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0) return refuse(why, "not an ELF file");
    if (h.e_ident[EI_CLASS] != native_class || h.e_ident[EI_DATA] != native_data)
        return refuse(why, "ELF file of another word size or byte order");
    if (h.e_ident[EI_VERSION] != EV_CURRENT || h.e_version != EV_CURRENT) return refuse(why, "unknown ELF version");
    if (h.e_type != ET_DYN) return refuse(why, "not a shared library");
    if (native_machine >= 0 && h.e_machine != native_machine) return refuse(why, "shared library for another processor");
    if (h.e_ehsize != sizeof(Ehdr) || h.e_phentsize != sizeof(Phdr) || h.e_phnum == 0)
        return refuse(why, "malformed ELF header");
    const uint64_t table = uint64_t{h.e_phnum} * sizeof(Phdr);
    if (h.e_phoff > size || table > size - h.e_phoff) return refuse(why, "program headers lie past the end of the file");
    std::vector<Phdr> ph(h.e_phnum);
    if (!read_at(fd, ph.data(), table, static_cast<off_t>(h.e_phoff))) return refuse(why, "cannot read the program headers");
    bool loadable = false;
    for (const Phdr& p : ph) {
        if (p.p_type != PT_LOAD) continue;
        loadable = true;
        if (p.p_offset > size || p.p_filesz > size - p.p_offset)
            return refuse(why, "truncated: a loadable segment ends past the end of the file");
        if (p.p_filesz > p.p_memsz) return refuse(why, "malformed loadable segment");
    }
    if (!loadable) return refuse(why, "no loadable segment");
    return true;
}

void* system_open(const char* path) {
    last_error.clear();
    if (!path) return nullptr;
    std::string why;
    if (!dynlib_check_file(path, &why)) {
        last_error = why;
        return nullptr;
    }
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* text = dlerror();
        last_error = text ? text : "the loader refused it";
    }
    return lib;
}

void* system_symbol(void* lib, const char* name) { return lib && name ? dlsym(lib, name) : nullptr; }

void system_close(void* lib) {
    if (lib) dlclose(lib);
}

const DynlibOps system_ops = {system_open, system_symbol, system_close};
const DynlibOps* current = &system_ops;

}  // namespace

int dynlib_check_file(const char* path, std::string* why) {
    if (!path || !*path) return refuse(why, "empty path");
    if (std::strlen(path) >= PATH_MAX) return refuse(why, "path longer than PATH_MAX");
    // Non-blocking, so that a FIFO in the plug-in's place cannot hold us.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return refuse(why, std::strerror(errno));
    const bool ok = check_fd(fd, why);
    close(fd);
    return ok ? 1 : 0;
}

void* dynlib_open(const char* path) {
    last_error.clear();
    return current->open(path);
}
void* dynlib_symbol(void* lib, const char* name) { return current->symbol(lib, name); }
void dynlib_close(void* lib) { current->close(lib); }
const char* dynlib_error() { return last_error.c_str(); }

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

const DynlibOps* dynlib_set_ops(const DynlibOps* ops) {
    const DynlibOps* previous = current;
    current = ops ? ops : &system_ops;
    return previous;
}
