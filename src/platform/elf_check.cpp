// SPDX-License-Identifier: Zlib
#include "elf_check.h"

#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace {

using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Dyn = ElfW(Dyn);
using Sym = ElfW(Sym);
using Rel = ElfW(Rel);
using Rela = ElfW(Rela);
using Addr = ElfW(Addr);
using Verneed = ElfW(Verneed);
using Vernaux = ElfW(Vernaux);
using Verdef = ElfW(Verdef);
using Verdaux = ElfW(Verdaux);

#if UINTPTR_MAX == 0xFFFFFFFFu
constexpr unsigned char native_class = ELFCLASS32;
constexpr uint64_t symbol_of(uint64_t info) { return ELF32_R_SYM(info); }
#else
constexpr unsigned char native_class = ELFCLASS64;
constexpr uint64_t symbol_of(uint64_t info) { return ELF64_R_SYM(info); }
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

bool read_at(int fd, void* out, size_t n, uint64_t at) {
    auto* p = static_cast<char*>(out);
    while (n > 0) {
        const ssize_t got = pread(fd, p, n, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
        at += static_cast<uint64_t>(got);
    }
    return true;
}

bool refuse(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

// The loadable segments as the loader lays them out, with their file bytes:
// addresses below are the file's own (relative to the load address).
// Segments are apart in memory but may share file bytes, so the file is read
// once, from the first segment's offset to the last one's end (never more
// than the file), and each segment's bytes are found in that one copy.
struct Image {
    std::vector<Phdr> loads;    // ascending and apart in memory
    std::vector<uint8_t> file;  // the file's bytes from `base` on
    uint64_t base = 0;

    // The segment whose memory holds [address, address + n), or null.
    const Phdr* holding(uint64_t address, uint64_t n) const {
        // The last segment that starts at or below `address`: the segments
        // are apart, so no earlier one can hold more of the range.
        auto it = std::upper_bound(loads.begin(), loads.end(), address,
                                   [](uint64_t a, const Phdr& p) { return a < p.p_vaddr; });
        if (it == loads.begin()) return nullptr;
        const Phdr& p = *--it;
        return n <= p.p_memsz && address - p.p_vaddr <= p.p_memsz - n ? &p : nullptr;
    }
    bool inside(uint64_t address, uint64_t n) const { return holding(address, n) != nullptr; }
    // The n bytes at `address`, zeros beyond a segment's file part.
    bool read(uint64_t address, void* out, uint64_t n) const {
        const Phdr* p = holding(address, n);
        if (!p) return false;
        const uint64_t at = address - p->p_vaddr;
        std::memset(out, 0, n);
        if (at < p->p_filesz) {
            const uint64_t from_file = n < p->p_filesz - at ? n : p->p_filesz - at;
            std::memcpy(out, file.data() + (p->p_offset - base) + at, from_file);
        }
        return true;
    }
    template <typename T>
    bool get(uint64_t address, T* out) const {
        return read(address, out, sizeof(T));
    }
    // Tables and chains: the bytes the file gives [address, address + n),
    // all in one segment's file part. The zeros a segment's memory adds past
    // its file part (p_memsz beyond p_filesz) hold no table, and reading
    // them would let a table or chain run as far as p_memsz says.
    bool span(uint64_t address, uint64_t n, const uint8_t** out) const {
        const Phdr* p = holding(address, n);
        if (!p) return false;
        const uint64_t at = address - p->p_vaddr;
        if (n > p->p_filesz || at > p->p_filesz - n) return false;
        *out = file.data() + (p->p_offset - base) + at;
        return true;
    }
    // The file bytes from `address` to the end of its segment's file part:
    // at least one.
    bool rest(uint64_t address, const uint8_t** out, uint64_t* n) const {
        const Phdr* p = holding(address, 1);
        if (!p || address - p->p_vaddr >= p->p_filesz) return false;
        const uint64_t at = address - p->p_vaddr;
        *out = file.data() + (p->p_offset - base) + at;
        *n = p->p_filesz - at;
        return true;
    }
    template <typename T>
    bool load(uint64_t address, T* out) const {
        const uint8_t* at = nullptr;
        if (!span(address, sizeof(T), &at)) return false;
        std::memcpy(out, at, sizeof(T));
        return true;
    }
};

// The program headers: the loadable segments inside the file, ascending and
// apart, as the loader needs them.
bool check_segments(int fd, uint64_t size, const Ehdr& h, std::vector<Phdr>* all, Image* image, std::string* why) {
    const uint64_t table = uint64_t{h.e_phnum} * sizeof(Phdr);
    if (h.e_phoff > size || table > size - h.e_phoff) return refuse(why, "program headers lie past the end of the file");
    all->resize(h.e_phnum);
    if (!read_at(fd, all->data(), table, h.e_phoff)) return refuse(why, "cannot read the program headers");
    uint64_t end = 0;
    for (const Phdr& p : *all) {
        if (p.p_type != PT_LOAD) continue;
        if (p.p_offset > size || p.p_filesz > size - p.p_offset)
            return refuse(why, "truncated: a loadable segment ends past the end of the file");
        if (p.p_filesz > p.p_memsz || p.p_memsz > UINT64_MAX - p.p_vaddr) return refuse(why, "malformed loadable segment");
        if (!image->loads.empty() && p.p_vaddr < end) return refuse(why, "loadable segments overlap or are out of order");
        end = p.p_vaddr + p.p_memsz;
        image->loads.push_back(p);
    }
    if (image->loads.empty()) return refuse(why, "no loadable segment");
    // Every segment lies in [first, last) of the file, which is no larger
    // than the file.
    uint64_t first = size, last = 0;
    for (const Phdr& p : image->loads) {
        first = std::min<uint64_t>(first, p.p_offset);
        last = std::max<uint64_t>(last, p.p_offset + p.p_filesz);
    }
    image->base = first;
    image->file.resize(last - first);
    if (!image->file.empty() && !read_at(fd, image->file.data(), image->file.size(), first))
        return refuse(why, "cannot read a loadable segment");
    return true;
}

// The dynamic section's entries, and what the checks below learn of them.
struct Dynamic {
    std::map<int64_t, uint64_t> value;  // the last entry of each tag, as the loader takes it
    std::vector<uint64_t> names;        // DT_NEEDED, DT_SONAME, DT_RPATH, DT_RUNPATH offsets
    uint64_t strtab = 0, strsz = 0;
    uint64_t symbols = 0;  // entries of the symbol table the hash tables reach
    bool has(int64_t tag) const { return value.count(tag) != 0; }
    uint64_t at(int64_t tag) const {
        const auto it = value.find(tag);
        return it == value.end() ? 0 : it->second;
    }
};

bool read_dynamic(const Image& image, const std::vector<Phdr>& all, Dynamic* d, std::string* why) {
    const Phdr* dynamic = nullptr;
    for (const Phdr& p : all)
        if (p.p_type == PT_DYNAMIC) dynamic = &p;
    if (!dynamic) return refuse(why, "no dynamic section");
    if (!image.inside(dynamic->p_vaddr, dynamic->p_memsz) || dynamic->p_memsz < sizeof(Dyn))
        return refuse(why, "the dynamic section lies outside the loadable segments");
    const uint64_t entries = dynamic->p_memsz / sizeof(Dyn);
    for (uint64_t i = 0;; ++i) {
        if (i == entries) return refuse(why, "the dynamic section has no end (DT_NULL)");
        Dyn e{};
        image.get(dynamic->p_vaddr + i * sizeof(Dyn), &e);
        const auto tag = static_cast<int64_t>(e.d_tag);
        const auto v = static_cast<uint64_t>(e.d_un.d_val);
        if (tag == DT_NULL) break;
        if (tag == DT_NEEDED || tag == DT_SONAME || tag == DT_RPATH || tag == DT_RUNPATH) d->names.push_back(v);
        d->value[tag] = v;
    }
    return true;
}

bool check_strings(const Image& image, Dynamic* d, std::string* why) {
    if (!d->has(DT_STRTAB)) return d->names.empty() ? true : refuse(why, "library names but no string table");
    d->strtab = d->at(DT_STRTAB);
    d->strsz = d->at(DT_STRSZ);
    const uint8_t* strings = nullptr;
    if (d->strsz == 0 || !image.span(d->strtab, d->strsz, &strings))
        return refuse(why, "the string table (DT_STRTAB, DT_STRSZ) lies outside the loadable segments");
    // A name ends inside the table when a zero byte follows it there: when it
    // starts at or before the table's last zero byte.
    uint64_t last_end = d->strsz;  // none
    for (uint64_t i = d->strsz; i > 0; --i)
        if (strings[i - 1] == 0) {
            last_end = i - 1;
            break;
        }
    for (const uint64_t name : d->names)
        if (last_end == d->strsz || name > last_end) return refuse(why, "a library name lies outside the string table");
    return true;
}

// Both hash tables: their headers, extents and chains. What they reach
// gives the number of symbols the loader may look at.
bool check_hashes(const Image& image, Dynamic* d, std::string* why) {
    if (!d->has(DT_HASH) && !d->has(DT_GNU_HASH)) return refuse(why, "no symbol hash table");
    if (d->has(DT_HASH)) {
        const uint64_t at = d->at(DT_HASH);
        const char* outside = "the hash table (DT_HASH) lies outside the loadable segments";
        uint32_t head[2] = {};
        if (!image.load(at, &head)) return refuse(why, outside);
        const uint64_t words = 2 + uint64_t{head[0]} + head[1];
        if (head[0] == 0) return refuse(why, "the hash table (DT_HASH) has no buckets");
        const uint8_t* table = nullptr;
        if (!image.span(at, words * 4, &table)) return refuse(why, outside);
        for (uint64_t i = 2; i < words; ++i) {
            uint32_t v = 0;
            std::memcpy(&v, table + 4 * i, sizeof v);
            if (v >= head[1] && v != 0) return refuse(why, "the hash table (DT_HASH) names a symbol beyond its chains");
        }
        d->symbols = head[1];
    }
    if (d->has(DT_GNU_HASH)) {
        const uint64_t at = d->at(DT_GNU_HASH);
        uint32_t head[4] = {};  // buckets, first symbol, bloom words, bloom shift
        const char* outside = "the GNU hash table (DT_GNU_HASH) lies outside the loadable segments";
        if (!image.load(at, &head)) return refuse(why, outside);
        if (head[0] == 0 || head[2] == 0 || (head[2] & (head[2] - 1)) != 0)
            return refuse(why, "the GNU hash table (DT_GNU_HASH) has no buckets or a bloom filter of a bad size");
        const uint64_t buckets = at + 16 + uint64_t{head[2]} * sizeof(Addr);
        const uint64_t chains = buckets + 4 * uint64_t{head[0]};
        const uint8_t* table = nullptr;
        if (!image.span(at, chains - at, &table)) return refuse(why, outside);
        uint32_t last = 0;
        for (uint64_t i = 0; i < head[0]; ++i) {
            uint32_t b = 0;
            std::memcpy(&b, table + (buckets - at) + 4 * i, sizeof b);
            if (b != 0 && b < head[1]) return refuse(why, "the GNU hash table (DT_GNU_HASH) names a symbol below its chains");
            if (b > last) last = b;
        }
        uint64_t count = head[1];
        if (last != 0) {
            // Chains lie one after the other, each ending in a value with
            // its lowest bit set: the highest bucket's chain ends them all,
            // inside the file part of the segment it starts in.
            const uint8_t* chain = nullptr;
            uint64_t bytes = 0;
            if (!image.rest(chains + 4 * (uint64_t{last} - head[1]), &chain, &bytes)) return refuse(why, outside);
            for (uint64_t i = 0;; ++i) {
                if (4 * i + 4 > bytes) return refuse(why, outside);
                uint32_t v = 0;
                std::memcpy(&v, chain + 4 * i, sizeof v);
                if (v & 1) {
                    count = last + i + 1;
                    break;
                }
            }
        }
        if (count > d->symbols) d->symbols = count;
    }
    return true;
}

// The symbols the hash tables and the relocations reach: inside, with their
// names inside the strings.
bool check_symbols(const Image& image, const Dynamic& d, std::string* why) {
    if (!d.has(DT_SYMTAB)) return refuse(why, "no symbol table (DT_SYMTAB)");
    if (d.has(DT_SYMENT) && d.at(DT_SYMENT) != sizeof(Sym)) return refuse(why, "symbol table entries of a bad size");
    const uint64_t symtab = d.at(DT_SYMTAB);
    const uint8_t* table = nullptr;
    if (d.symbols > UINT64_MAX / sizeof(Sym) || !image.span(symtab, d.symbols * sizeof(Sym), &table))
        return refuse(why, "the symbol table (DT_SYMTAB) lies outside the loadable segments");
    for (uint64_t i = 0; i < d.symbols; ++i) {
        Sym s{};
        std::memcpy(&s, table + i * sizeof(Sym), sizeof s);
        if (s.st_name != 0 && s.st_name >= d.strsz) return refuse(why, "a symbol's name lies outside the string table");
    }
    return true;
}

// The version tables: each entry inside, each name inside the strings. The
// links may lead back over entries already seen (one list of names for
// every needed file, say), so the walks together visit at most as many
// entries as the file could hold apart: a file's own tables need no more.
// The loader follows the links to the entry whose link is zero, not the
// counts (DT_VERNEEDNUM, DT_VERDEFNUM, each need's vn_cnt), so the two must
// agree. It keeps one slot per version, as many as
// the highest index the needs (vna_other) and definitions (vd_ndx) give,
// none when that is zero, and looks up each symbol's DT_VERSYM index there
// unchecked: every such index must have its slot.
bool check_versions(const Image& image, const Dynamic& d, uint64_t file_size, std::string* why) {
    const uint8_t* versym = nullptr;
    if (d.has(DT_VERSYM) && !image.span(d.at(DT_VERSYM), d.symbols * 2, &versym))
        return refuse(why, "the symbol versions (DT_VERSYM) lie outside the loadable segments");
    uint64_t visits = file_size / sizeof(Verdaux);  // the smallest entry
    const char* too_many = "the version tables (DT_VERNEED, DT_VERDEF) have more entries than the file holds";
    const char* needs = "the needed versions (DT_VERNEED) lie outside the loadable segments or the strings";
    const char* counts = "the version tables' counts (DT_VERNEEDNUM, DT_VERDEFNUM) disagree with their links";
    const char* names = "a needed file's count of versions (vn_cnt) disagrees with its links";
    uint32_t highest = 0;  // the highest version index the tables give
    uint64_t at = d.at(DT_VERNEED);
    if (d.has(DT_VERNEED) && d.at(DT_VERNEEDNUM) == 0) return refuse(why, counts);
    for (uint64_t n = d.has(DT_VERNEED) ? d.at(DT_VERNEEDNUM) : 0; n > 0; --n) {
        if (visits-- == 0) return refuse(why, too_many);
        Verneed v{};
        if (!image.load(at, &v) || v.vn_file >= d.strsz) return refuse(why, needs);
        // The loader reads the first name whatever vn_cnt says, and follows
        // the links to the one that is zero.
        uint64_t aux = at + v.vn_aux;
        for (uint32_t k = 1;; ++k) {
            if (visits-- == 0) return refuse(why, too_many);
            Vernaux a{};
            if (!image.load(aux, &a) || a.vna_name >= d.strsz) return refuse(why, needs);
            highest = std::max<uint32_t>(highest, a.vna_other & 0x7fff);
            if (a.vna_next == 0) {
                if (k != v.vn_cnt) return refuse(why, names);
                break;
            }
            aux += a.vna_next;
        }
        if ((v.vn_next == 0) != (n == 1)) return refuse(why, counts);
        at += v.vn_next;
    }
    const char* defines = "the version definitions (DT_VERDEF) lie outside the loadable segments or the strings";
    at = d.at(DT_VERDEF);
    if (d.has(DT_VERDEF) && d.at(DT_VERDEFNUM) == 0) return refuse(why, counts);
    for (uint64_t n = d.has(DT_VERDEF) ? d.at(DT_VERDEFNUM) : 0; n > 0; --n) {
        if (visits-- == 0) return refuse(why, too_many);
        Verdef v{};
        if (!image.load(at, &v)) return refuse(why, defines);
        highest = std::max<uint32_t>(highest, v.vd_ndx & 0x7fff);
        // The loader reads the first name even when vd_cnt is 0.
        uint64_t aux = at + v.vd_aux;
        for (uint32_t k = 0; k < std::max<uint32_t>(v.vd_cnt, 1); ++k) {
            if (visits-- == 0) return refuse(why, too_many);
            Verdaux a{};
            if (!image.load(aux, &a) || a.vda_name >= d.strsz) return refuse(why, defines);
            if (a.vda_next == 0) break;
            aux += a.vda_next;
        }
        if ((v.vd_next == 0) != (n == 1)) return refuse(why, counts);
        at += v.vd_next;
    }
    for (uint64_t i = 0; versym && i < d.symbols; ++i) {
        uint16_t index = 0;
        std::memcpy(&index, versym + 2 * i, sizeof index);
        if (highest == 0 || (index & 0x7fff) > highest)
            return refuse(why, "a symbol's version (DT_VERSYM) is beyond those the file needs or defines (DT_VERNEED, DT_VERDEF)");
    }
    return true;
}

// A relocation table: inside, and every entry's target too; the symbols it
// names count into d->symbols.
template <typename R>
bool check_relocations(const Image& image, Dynamic* d, int64_t table, int64_t size, std::string* why) {
    if (!d->has(table)) return true;
    const uint64_t at = d->at(table), bytes = d->at(size);
    const uint8_t* entries = nullptr;
    if (!image.span(at, bytes, &entries)) return refuse(why, "the relocations lie outside the loadable segments");
    for (uint64_t i = 0; i + sizeof(R) <= bytes; i += sizeof(R)) {
        R r{};
        std::memcpy(&r, entries + i, sizeof r);
        if (!image.inside(r.r_offset, sizeof(Addr)))
            return refuse(why, "a relocation's target lies outside the loadable segments");
        if (symbol_of(r.r_info) >= d->symbols) d->symbols = symbol_of(r.r_info) + 1;
    }
    return true;
}

bool check_relr(const Image& image, const Dynamic& d, std::string* why) {
    if (!d.has(DT_RELR)) return true;
    const uint64_t at = d.at(DT_RELR), bytes = d.at(DT_RELRSZ);
    const char* outside = "the relative relocations (DT_RELR) lie outside the loadable segments";
    const uint8_t* entries = nullptr;
    if (!image.span(at, bytes, &entries)) return refuse(why, outside);
    constexpr uint64_t word = sizeof(Addr), bits = 8 * sizeof(Addr);
    uint64_t where = 0;
    for (uint64_t i = 0; i + word <= bytes; i += word) {
        Addr e = 0;
        std::memcpy(&e, entries + i, sizeof e);
        if ((e & 1) == 0) {
            where = e;
            if (!image.inside(where, word)) return refuse(why, outside);
            where += word;
        } else {
            // A bitmap of the next bits - 1 words: all inside when their
            // whole run is, else each set bit's word on its own.
            if (!image.inside(where, (bits - 1) * word))
                for (uint64_t k = 1; k < bits; ++k)
                    if (((e >> k) & 1) && !image.inside(where + (k - 1) * word, word)) return refuse(why, outside);
            where += (bits - 1) * word;
        }
    }
    return true;
}

bool check_dynamic(const Image& image, const std::vector<Phdr>& all, uint64_t file_size, std::string* why) {
    Dynamic d;
    if (!read_dynamic(image, all, &d, why) || !check_strings(image, &d, why) || !check_hashes(image, &d, why))
        return false;
    struct Table {
        int64_t address, size;
        const char* refusal;
    };
    const Table tables[] = {
        {DT_INIT_ARRAY, DT_INIT_ARRAYSZ, "the initialisers (DT_INIT_ARRAY) lie outside the loadable segments"},
        {DT_FINI_ARRAY, DT_FINI_ARRAYSZ, "the finalisers (DT_FINI_ARRAY) lie outside the loadable segments"},
        {DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ, "the pre-initialisers (DT_PREINIT_ARRAY) lie outside the loadable segments"},
        {DT_INIT, -1, "the initialiser (DT_INIT) lies outside the loadable segments"},
        {DT_FINI, -1, "the finaliser (DT_FINI) lies outside the loadable segments"},
        {DT_PLTGOT, -1, "the global offset table (DT_PLTGOT) lies outside the loadable segments"},
    };
    for (const Table& t : tables)
        if (d.has(t.address) && !image.inside(d.at(t.address), t.size < 0 ? 1 : d.at(t.size)))
            return refuse(why, t.refusal);
    const bool plt_rela = d.at(DT_PLTREL) == DT_RELA;
    return check_relocations<Rela>(image, &d, DT_RELA, DT_RELASZ, why) &&
           check_relocations<Rel>(image, &d, DT_REL, DT_RELSZ, why) &&
           (plt_rela ? check_relocations<Rela>(image, &d, DT_JMPREL, DT_PLTRELSZ, why)
                     : check_relocations<Rel>(image, &d, DT_JMPREL, DT_PLTRELSZ, why)) &&
           check_relr(image, d, why) && check_symbols(image, d, why) &&
           check_versions(image, d, file_size, why);
}

}  // namespace

int elf_check_shared_library(int fd, std::string* why) {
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
    std::vector<Phdr> all;
    Image image;
    return check_segments(fd, size, h, &all, &image, why) && check_dynamic(image, all, size, why) ? 1 : 0;
}
