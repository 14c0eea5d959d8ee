// SPDX-License-Identifier: Zlib
// Finding the output plug-in on disk: plugpath first, then the library's own
// plug-in folder; files that are no loadable plug-in are refused before the
// system loader sees them, with the file and the reason in SNX_GET_LASTERROR.
#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "dynlib.h"
#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_plugin_host.h"
#include "support/build_folder.h"
#include "support/files.h"

namespace fs = std::filesystem;
using support::build_dir;
using support::read_bytes;
using support::test_plugin_dir;
using support::write_bytes;

namespace {

// Where the last loadable segment ends: the part of a library the loader maps
// (debug information may follow it).
size_t loaded_end(const std::vector<char>& bytes) {
    Elf64_Ehdr h;
    std::memcpy(&h, bytes.data(), sizeof h);
    size_t end = 0;
    for (int i = 0; i < h.e_phnum; ++i) {
        Elf64_Phdr ph;
        std::memcpy(&ph, bytes.data() + h.e_phoff + static_cast<size_t>(i) * sizeof ph, sizeof ph);
        if (ph.p_type == PT_LOAD) end = std::max<size_t>(end, ph.p_offset + ph.p_filesz);
    }
    return end;
}

// Fields of a 64-bit shared library, by file offset.
template <typename T>
T field(const std::vector<char>& b, size_t at) {
    T v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}
template <typename T>
void set_field(std::vector<char>& b, size_t at, T v) {
    std::memcpy(b.data() + at, &v, sizeof v);
}

// The file offset of the n-th program header of `type`.
size_t phdr_at(const std::vector<char>& b, uint32_t type, int n = 0) {
    const auto h = field<Elf64_Ehdr>(b, 0);
    for (int i = 0; i < h.e_phnum; ++i) {
        const size_t at = h.e_phoff + static_cast<size_t>(i) * sizeof(Elf64_Phdr);
        if (field<Elf64_Phdr>(b, at).p_type == type && n-- == 0) return at;
    }
    return 0;
}

// The file offset of an address inside a loadable segment.
size_t file_offset(const std::vector<char>& b, uint64_t address) {
    for (int n = 0; size_t at = phdr_at(b, PT_LOAD, n); ++n) {
        const auto p = field<Elf64_Phdr>(b, at);
        if (address >= p.p_vaddr && address < p.p_vaddr + p.p_filesz) return p.p_offset + (address - p.p_vaddr);
    }
    return 0;
}

// The file offset of the dynamic entry `tag`'s value (the first one), and
// the number of entries before DT_NULL.
size_t dynamic_value_at(const std::vector<char>& b, int64_t tag) {
    const size_t dynamic = field<Elf64_Phdr>(b, phdr_at(b, PT_DYNAMIC)).p_offset;
    for (size_t at = dynamic;; at += sizeof(Elf64_Dyn)) {
        const auto e = field<Elf64_Dyn>(b, at);
        if (e.d_tag == tag) return at + offsetof(Elf64_Dyn, d_un);
        if (e.d_tag == DT_NULL) return 0;
    }
}
size_t dynamic_entries(const std::vector<char>& b) {
    size_t n = 0;
    const size_t dynamic = field<Elf64_Phdr>(b, phdr_at(b, PT_DYNAMIC)).p_offset;
    while (field<Elf64_Dyn>(b, dynamic + n * sizeof(Elf64_Dyn)).d_tag != DT_NULL) ++n;
    return n;
}

// Moves the dynamic entry `tag`'s address (or changes its value) far away.
void move_entry(std::vector<char>& b, int64_t tag, uint64_t by = 0x10000000) {
    const size_t at = dynamic_value_at(b, tag);
    set_field<uint64_t>(b, at, field<uint64_t>(b, at) + by);
}

// Grows the last loadable segment's file part to the end of the file, then
// over `data` appended to the file, and its memory to `memsz` when that is
// more. Returns the address of `data` in the segment.
uint64_t append_loaded(std::vector<char>& b, const std::vector<char>& data, uint64_t memsz = 0) {
    size_t last = 0;
    for (int n = 0; size_t at = phdr_at(b, PT_LOAD, n); ++n) last = at;
    auto p = field<Elf64_Phdr>(b, last);
    const uint64_t address = p.p_vaddr + (b.size() - p.p_offset);
    b.insert(b.end(), data.begin(), data.end());
    p.p_filesz = b.size() - p.p_offset;
    p.p_memsz = std::max({p.p_memsz, p.p_filesz, memsz});
    set_field(b, last, p);
    return address;
}

// Little-endian 32-bit words as bytes.
std::vector<char> words(std::initializer_list<uint32_t> list) {
    std::vector<char> out(4 * list.size());
    size_t at = 0;
    for (const uint32_t w : list) {
        std::memcpy(out.data() + at, &w, 4);
        at += 4;
    }
    return out;
}

constexpr uint64_t huge_memsz = uint64_t{1} << 40;  // zeros past the file part

class PluginFiles : public ::testing::Test {
protected:
    void SetUp() override {
        snx_engine_reset();
        saved_fallback_ = snx_library_plugdir();
        char pattern[] = "/tmp/snx-plugfiles-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        dynlib_set_after_check(nullptr);
        snx_engine_reset();
        snx_set_library_plugdir(saved_fallback_);
        fs::remove_all(dir_);
    }
    fs::path dir_;
    std::string saved_fallback_;
};

TEST_F(PluginFiles, LibraryFolderIsTriedWhenPlugpathHasNoPlugin) {
    SNX_SET_PLUGPATH((dir_.string() + "/").c_str());
    snx_set_library_plugdir(test_plugin_dir("loop"));
    ASSERT_EQ(SNX_INIT(44100, 2, 3, 512, -1), 1) << SNX_GET_LASTERROR();
    EXPECT_STREQ(SNX_GET_LASTERROR(), "");
    EXPECT_STREQ(SNX_GET_PLUGNAME(), "test plug-in");
    EXPECT_EQ(std::string(SNX_GET_PLUGPATH()), dir_.string() + "/");  // unchanged
    EXPECT_EQ(SNX_EXIT(), 1);
}

TEST_F(PluginFiles, PlugpathPluginComesFirst) {
    // The plugpath one is taken even though it then refuses the device.
    SNX_SET_PLUGPATH(test_plugin_dir("initfail").c_str());
    snx_set_library_plugdir(test_plugin_dir("loop"));
    EXPECT_EQ(SNX_INIT(44100, 2, 3, 512, -1), 0);
    const std::string why = SNX_GET_LASTERROR();
    EXPECT_NE(why.find(test_plugin_dir("initfail") + "plug-mm.so: could not open the device"), std::string::npos) << why;
    EXPECT_EQ(SNX_GET_NUMOFPLUGOUTS(), 1);
}

TEST_F(PluginFiles, NoPluginAnywhereSaysWhereItLooked) {
    SNX_SET_PLUGPATH("/nonexistent/a/");
    snx_set_library_plugdir("/nonexistent/b/");
    EXPECT_EQ(SNX_INIT(44100, 2, 3, 512, -1), 0);
    EXPECT_STREQ(SNX_GET_LASTERROR(),
                 "no output plug-in found: /nonexistent/a/plug-mm.so: No such file or directory; "
                 "/nonexistent/b/plug-mm.so: No such file or directory");
    // The failure is this thread's: another thread sees an empty text.
    std::string other = "unset";
    std::thread([&] { other = SNX_GET_LASTERROR(); }).join();
    EXPECT_EQ(other, "");
}

// Bad plug-in files: refused with the reason, never a crash (a truncated
// library used to die of SIGBUS inside the loader), and the library's own
// folder is still tried.
TEST_F(PluginFiles, BadFilesAreRefusedAndTheFallbackStillTried) {
    const std::vector<char> good = read_bytes(test_plugin_dir("loop") + "plug-mm.so");
    ASSERT_GT(good.size(), 1000u);
    struct Case {
        const char* name;
        const char* reason;
        void (*make)(const fs::path& plug, const std::vector<char>& good);
    };
    const Case cases[] = {
        {"text file", "not an ELF file",
         [](const fs::path& p, const std::vector<char>&) { write_bytes(p, std::vector<char>(100, 'x')); }},
        {"empty file", "too short for an ELF header", [](const fs::path& p, const std::vector<char>&) { write_bytes(p, {}); }},
        {"first 25%", "truncated: a loadable segment ends past the end of the file",
         [](const fs::path& p, const std::vector<char>& g) { write_bytes(p, {g.begin(), g.begin() + loaded_end(g) / 4}); }},
        {"first 5%", "truncated: a loadable segment ends past the end of the file",
         [](const fs::path& p, const std::vector<char>& g) { write_bytes(p, {g.begin(), g.begin() + loaded_end(g) / 20}); }},
        {"header only", "program headers lie past the end of the file",
         [](const fs::path& p, const std::vector<char>& g) { write_bytes(p, {g.begin(), g.begin() + 64}); }},
        {"32-bit class", "ELF file of another word size or byte order",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             b[4] = 1;  // EI_CLASS
             write_bytes(p, b);
         }},
        {"executable type", "not a shared library",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             b[16] = 2;  // e_type ET_EXEC
             b[17] = 0;
             write_bytes(p, b);
         }},
        {"folder", "not a regular file", [](const fs::path& p, const std::vector<char>&) { fs::create_directory(p); }},
        // Sane headers, damaged dynamic sections: the loader follows these
        // addresses, and used to crash inside dlopen.
        {"overlapping segments", "loadable segments overlap or are out of order",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             const size_t second = phdr_at(b, PT_LOAD, 1);
             set_field(b, second + offsetof(Elf64_Phdr, p_vaddr), field<Elf64_Phdr>(b, phdr_at(b, PT_LOAD)).p_vaddr);
             write_bytes(p, b);
         }},
        {"dynamic section outside", "the dynamic section lies outside the loadable segments",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             const size_t at = phdr_at(b, PT_DYNAMIC) + offsetof(Elf64_Phdr, p_vaddr);
             set_field<uint64_t>(b, at, field<uint64_t>(b, at) + 0x10000000);
             write_bytes(p, b);
         }},
        {"no dynamic section", "no dynamic section",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             set_field<uint32_t>(b, phdr_at(b, PT_DYNAMIC), PT_NULL);
             write_bytes(p, b);
         }},
        {"dynamic section without its end", "the dynamic section has no end (DT_NULL)",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             const size_t at = phdr_at(b, PT_DYNAMIC);
             set_field<uint64_t>(b, at + offsetof(Elf64_Phdr, p_memsz), dynamic_entries(b) * sizeof(Elf64_Dyn));
             write_bytes(p, b);
         }},
        {"string table far away", "the string table (DT_STRTAB, DT_STRSZ) lies outside the loadable segments",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             move_entry(b, DT_STRTAB);
             write_bytes(p, b);
         }},
        {"string table too long", "the string table (DT_STRTAB, DT_STRSZ) lies outside the loadable segments",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             move_entry(b, DT_STRSZ, 0x7fffffff);
             write_bytes(p, b);
         }},
        {"library name far away", "a library name lies outside the string table",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             move_entry(b, DT_NEEDED, 0x7fffff);
             write_bytes(p, b);
         }},
        {"symbol table far away", "the symbol table (DT_SYMTAB) lies outside the loadable segments",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             move_entry(b, DT_SYMTAB);
             write_bytes(p, b);
         }},
        {"hash table far away", "the GNU hash table (DT_GNU_HASH) lies outside the loadable segments",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             move_entry(b, DT_GNU_HASH);
             write_bytes(p, b);
         }},
        {"hash table without buckets", "the GNU hash table (DT_GNU_HASH) has no buckets or a bloom filter of a bad size",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             set_field<uint32_t>(b, file_offset(b, field<uint64_t>(b, dynamic_value_at(b, DT_GNU_HASH))), 0);
             write_bytes(p, b);
         }},
        {"relocations far away", "the relocations lie outside the loadable segments",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             move_entry(b, DT_RELA);
             write_bytes(p, b);
         }},
        {"relocation target far away", "a relocation's target lies outside the loadable segments",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             const size_t first = file_offset(b, field<uint64_t>(b, dynamic_value_at(b, DT_RELA)));
             set_field<uint64_t>(b, first, field<uint64_t>(b, first) + 0x10000000);
             write_bytes(p, b);
         }},
        {"relocation symbol far away", "the symbol table (DT_SYMTAB) lies outside the loadable segments",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             const size_t first = file_offset(b, field<uint64_t>(b, dynamic_value_at(b, DT_JMPREL)));
             set_field<uint64_t>(b, first + offsetof(Elf64_Rela, r_info), ELF64_R_INFO(0x7fffffff, 7));
             write_bytes(p, b);
         }},
        {"version needs far away", "the needed versions (DT_VERNEED) lie outside the loadable segments or the strings",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             move_entry(b, DT_VERNEED);
             write_bytes(p, b);
         }},
        {"initialisers far away", "the initialisers (DT_INIT_ARRAY) lie outside the loadable segments",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             move_entry(b, DT_INIT_ARRAY);
             write_bytes(p, b);
         }},
        {"fifo", "not a regular file", [](const fs::path& p, const std::vector<char>&) { mkfifo(p.c_str(), 0600); }},
        // Loadable segments apart in memory may share file bytes: 65000 of
        // them over the whole 3.6 MB file once made the check ask for one
        // copy of the file each (240 GB). It reads the file once.
        {"65000 segments over the whole file", "no dynamic section",
         [](const fs::path& p, const std::vector<char>& g) {
             constexpr int count = 65000;
             std::vector<char> b = g;
             auto h = field<Elf64_Ehdr>(b, 0);
             h.e_phoff = b.size();
             h.e_phnum = count;
             set_field(b, 0, h);
             const uint64_t size = b.size() + count * sizeof(Elf64_Phdr);
             const uint64_t step = (size + 0xfff) & ~uint64_t{0xfff};
             b.resize(size);
             for (int i = 0; i < count; ++i) {
                 Elf64_Phdr ph{};
                 ph.p_type = PT_LOAD;
                 ph.p_flags = PF_R;
                 ph.p_offset = 0;
                 ph.p_vaddr = ph.p_paddr = i * step;
                 ph.p_filesz = ph.p_memsz = size;
                 ph.p_align = 0x1000;
                 set_field(b, h.e_phoff + i * sizeof ph, ph);
             }
             write_bytes(p, b);
         }},
        // Tables and chains that run into the zeros past a segment's file
        // part (its memory 2^40 bytes): the check used to walk them, 4 bytes
        // at a time, for hours.
        {"hash chain into the zeros", "the GNU hash table (DT_GNU_HASH) lies outside the loadable segments",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             // 1 bucket, first symbol 1, 1 bloom word, shift 0; the bloom
             // word; the bucket (symbol 1): its chain starts in the zeros.
             std::vector<char> table = words({1, 1, 1, 0, 0, 0, 1});
             set_field<uint64_t>(b, dynamic_value_at(b, DT_GNU_HASH), append_loaded(b, table, huge_memsz));
             write_bytes(p, b);
         }},
        {"hash table into the zeros", "the hash table (DT_HASH) lies outside the loadable segments",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             const size_t value = dynamic_value_at(b, DT_GNU_HASH);  // becomes a DT_HASH entry
             set_field<int64_t>(b, value - offsetof(Elf64_Dyn, d_un), DT_HASH);
             // 1 bucket, 2^31 chains: all but the header in the zeros.
             set_field<uint64_t>(b, value, append_loaded(b, words({1, 0x80000000u}), huge_memsz));
             write_bytes(p, b);
         }},
        {"symbol table into the zeros", "the symbol table (DT_SYMTAB) lies outside the loadable segments",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             const size_t first = file_offset(b, field<uint64_t>(b, dynamic_value_at(b, DT_JMPREL)));
             set_field<uint64_t>(b, first + offsetof(Elf64_Rela, r_info), ELF64_R_INFO(0x7fffffff, 7));
             set_field<uint64_t>(b, dynamic_value_at(b, DT_SYMTAB), append_loaded(b, {}, huge_memsz));
             write_bytes(p, b);
         }},
        // 256 needed files that share one list of 256 names: each entry
        // inside, but about 66,000 visits, more than the file could hold
        // apart.
        {"version needs over and over", "the version tables (DT_VERNEED, DT_VERDEF) have more entries than the file holds",
         [](const fs::path& p, const std::vector<char>& g) {
             constexpr uint32_t count = 256;
             std::vector<char> b = g;
             std::vector<char> table((count + count) * 16);
             for (uint32_t i = 0; i < count; ++i) {
                 Elf64_Verneed v{};
                 v.vn_version = 1;
                 v.vn_cnt = count;
                 v.vn_aux = (count - i) * 16;  // the shared list
                 v.vn_next = i + 1 < count ? 16 : 0;
                 std::memcpy(table.data() + i * 16, &v, sizeof v);
                 Elf64_Vernaux a{};
                 a.vna_next = i + 1 < count ? 16 : 0;
                 std::memcpy(table.data() + (count + i) * 16, &a, sizeof a);
             }
             set_field<uint64_t>(b, dynamic_value_at(b, DT_VERNEED), append_loaded(b, table));
             set_field<uint64_t>(b, dynamic_value_at(b, DT_VERNEEDNUM), count);
             write_bytes(p, b);
         }},
        // One needed file with one version of index 0: the loader keeps no
        // version slots, then looks up the symbols' DT_VERSYM indices there
        // and crashed inside dlopen.
        {"symbol versions beyond the needs", "a symbol's version (DT_VERSYM) is beyond those the file needs or defines (DT_VERNEED, DT_VERDEF)",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             std::vector<char> table(32);
             Elf64_Verneed v{};
             v.vn_version = 1;
             v.vn_cnt = 1;
             v.vn_aux = 16;
             std::memcpy(table.data(), &v, sizeof v);
             set_field<uint64_t>(b, dynamic_value_at(b, DT_VERNEED), append_loaded(b, table));
             set_field<uint64_t>(b, dynamic_value_at(b, DT_VERNEEDNUM), 1);
             write_bytes(p, b);
         }},
        // Two needed files by their links, one by DT_VERNEEDNUM: the loader
        // follows the links, the check used to stop at the count.
        {"version needs past their count", "the version tables' counts (DT_VERNEEDNUM, DT_VERDEFNUM) disagree with their links",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             set_field<uint64_t>(b, dynamic_value_at(b, DT_VERNEEDNUM),
                                 field<uint64_t>(b, dynamic_value_at(b, DT_VERNEEDNUM)) - 1);
             write_bytes(p, b);
         }},
        // The first needed file's one version links on to another whose
        // name lies far outside the strings: the loader follows the link,
        // the check used to stop at vn_cnt.
        {"version names past their count", "the needed versions (DT_VERNEED) lie outside the loadable segments or the strings",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             const uint64_t need = field<uint64_t>(b, dynamic_value_at(b, DT_VERNEED));
             const size_t first = file_offset(b, need + field<Elf64_Verneed>(b, file_offset(b, need)).vn_aux);
             const uint64_t first_address = need + field<Elf64_Verneed>(b, file_offset(b, need)).vn_aux;
             Elf64_Vernaux far{};
             far.vna_name = 0x7fffff00;
             std::vector<char> table(sizeof far);
             std::memcpy(table.data(), &far, sizeof far);
             const uint64_t address = append_loaded(b, table);
             set_field<uint32_t>(b, first + offsetof(Elf64_Vernaux, vna_next), static_cast<uint32_t>(address - first_address));
             write_bytes(p, b);
         }},
        {"version names fewer than counted", "a needed file's count of versions (vn_cnt) disagrees with its links",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             // The last needed file (libstdc++, five versions) counts one fewer.
             size_t at = file_offset(b, field<uint64_t>(b, dynamic_value_at(b, DT_VERNEED)));
             while (field<Elf64_Verneed>(b, at).vn_next != 0) at += field<Elf64_Verneed>(b, at).vn_next;
             set_field<uint16_t>(b, at + offsetof(Elf64_Verneed, vn_cnt), field<Elf64_Verneed>(b, at).vn_cnt - 1);
             write_bytes(p, b);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path plug = dir_ / "plug-mm.so";
        fs::remove_all(plug);
        c.make(plug, good);
        snx_engine_reset();
        SNX_SET_PLUGPATH((dir_.string() + "/").c_str());
        snx_set_library_plugdir("");
        EXPECT_EQ(SNX_INIT(44100, 2, 3, 512, -1), 0);
        EXPECT_EQ(std::string(SNX_GET_LASTERROR()),
                  "no output plug-in found: " + plug.string() + ": " + c.reason);
        snx_engine_reset();
        SNX_SET_PLUGPATH((dir_.string() + "/").c_str());
        snx_set_library_plugdir(test_plugin_dir("loop"));
        EXPECT_EQ(SNX_INIT(44100, 2, 3, 512, -1), 1) << SNX_GET_LASTERROR();
        EXPECT_EQ(SNX_EXIT(), 1);
    }
}

// The loader maps a sealed copy of the checked bytes: a file replaced or
// changed after the check cannot reach it.
struct Change {
    fs::path file;                 // the path the change is for
    std::vector<char> bytes;       // its new contents
    bool in_place = false;         // rewritten (the same file) or renamed over
    int runs = 0;
};
Change change;

void change_after_check(const char* path) {
    if (change.runs++ > 0 || change.file.empty() || change.file != path) return;
    if (change.in_place) {
        write_bytes(change.file, change.bytes);
    } else {
        const fs::path side = change.file.string() + ".new";
        write_bytes(side, change.bytes);
        fs::rename(side, change.file);
    }
}

// The touch plug-in with one version need fewer counted than linked: the
// check refuses it, while the system loader would load it and run its
// constructor, which sets the time of the file SNX_TEST_TOUCH names.
std::vector<char> refused_touch_plugin() {
    std::vector<char> b = read_bytes(test_plugin_dir("touch") + "plug-mm.so");
    set_field<uint64_t>(b, dynamic_value_at(b, DT_VERNEEDNUM), field<uint64_t>(b, dynamic_value_at(b, DT_VERNEEDNUM)) - 1);
    return b;
}
constexpr const char* refused_touch_reason = "the version tables' counts (DT_VERNEEDNUM, DT_VERDEFNUM) disagree with their links";

bool touched(const fs::path& marker) {
    struct stat st {};
    return stat(marker.c_str(), &st) == 0 && st.st_mtim.tv_sec == 1;
}

TEST_F(PluginFiles, FileChangedAfterTheCheckLoadsTheCheckedBytes) {
    const std::vector<char> good = read_bytes(test_plugin_dir("loop") + "plug-mm.so");
    const std::vector<char> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(loaded_end(good) / 4));
    const std::vector<char> refused = refused_touch_plugin();
    const fs::path plug = dir_ / "plug-mm.so";
    const fs::path marker = dir_ / "marker";
    write_bytes(marker, {});
    setenv("SNX_TEST_TOUCH", marker.c_str(), 1);
    const auto init_here = [&] {
        snx_engine_reset();
        SNX_SET_PLUGPATH((dir_.string() + "/").c_str());
        snx_set_library_plugdir("");
        return SNX_INIT(44100, 2, 3, 512, -1);
    };
    struct Case {
        const char* name;
        const std::vector<char>* bytes;
        bool in_place;
    };
    const Case cases[] = {
        {"truncated copy renamed over it", &truncated, false},
        {"truncated in place", &truncated, true},
        {"a refused library renamed over it", &refused, false},
        {"a refused library written in place", &refused, true},
        {"a sound copy renamed over it", &good, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(plug);
        write_bytes(plug, good);
        change = Change{plug, *c.bytes, c.in_place, 0};
        dynlib_set_after_check(change_after_check);
        EXPECT_EQ(init_here(), 1) << SNX_GET_LASTERROR();
        EXPECT_EQ(change.runs, 1);
        EXPECT_STREQ(SNX_GET_PLUGNAME(), "test plug-in");
        EXPECT_EQ(SNX_EXIT(), 1);
        dynlib_set_after_check(nullptr);
        EXPECT_FALSE(touched(marker)) << "the refused library's constructor ran";
    }
    // The same refused file in its place from the start is refused, with
    // the real file named.
    fs::remove(plug);
    write_bytes(plug, refused);
    EXPECT_EQ(init_here(), 0);
    EXPECT_EQ(std::string(SNX_GET_LASTERROR()), "no output plug-in found: " + plug.string() + ": " + refused_touch_reason);
    EXPECT_FALSE(touched(marker));

    // A plug-in that changes its own file while the loader has it loads:
    // the loader's copy does not change.
    fs::remove(plug);
    fs::copy_file(test_plugin_dir("touch") + "plug-mm.so", plug);
    setenv("SNX_TEST_TOUCH", plug.c_str(), 1);
    EXPECT_EQ(init_here(), 1) << SNX_GET_LASTERROR();
    unsetenv("SNX_TEST_TOUCH");
    EXPECT_TRUE(touched(plug));
    EXPECT_EQ(SNX_EXIT(), 1);
}

// Another thread renames a library the check refuses over the plug-in and a
// sound one back, again and again, while it is loaded: every load gives the
// sound library or the check's refusal, and the refused library never runs.
TEST_F(PluginFiles, FileSwappedWhileItIsLoadedNeverRunsUnchecked) {
    const fs::path good = dir_ / "good.so", bad = dir_ / "bad.so", plug = dir_ / "plug-mm.so";
    const fs::path marker = dir_ / "marker";
    write_bytes(good, read_bytes(test_plugin_dir("loop") + "plug-mm.so"));
    write_bytes(bad, refused_touch_plugin());
    write_bytes(marker, {});
    fs::copy_file(good, plug);
    setenv("SNX_TEST_TOUCH", marker.c_str(), 1);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const fs::path side = dir_ / "side.so";
        while (!stop.load()) {
            for (const fs::path* from : {&bad, &good}) {
                if (link(from->c_str(), side.c_str()) == 0) rename(side.c_str(), plug.c_str());
            }
        }
    });
    constexpr int attempts = 300;
    int loaded = 0, refused = 0, unchecked = 0;
    for (int i = 0; i < attempts; ++i) {
        void* lib = dynlib_open(plug.c_str());
        if (lib) {
            ++loaded;
            EXPECT_NE(dynlib_symbol(lib, "PLUG_ISANY"), nullptr);
            dynlib_close(lib);
        } else {
            ++refused;
            EXPECT_STREQ(dynlib_error(), refused_touch_reason);
        }
        if (touched(marker)) {
            ++unchecked;
            write_bytes(marker, {});  // a new time
        }
    }
    stop = true;
    swapper.join();
    unsetenv("SNX_TEST_TOUCH");
    EXPECT_EQ(unchecked, 0) << loaded << " loaded, " << refused << " refused";
    EXPECT_EQ(loaded + refused, attempts);
}

// Each sealed copy goes to the loader under the name of its descriptor,
// which a later copy may get again while the first library is still loaded:
// the loader must open the new copy, not hand back the old library.
TEST_F(PluginFiles, LibrariesLoadedOneAfterTheOtherStayApart) {
    void* loop = dynlib_open((test_plugin_dir("loop") + "plug-mm.so").c_str());
    ASSERT_NE(loop, nullptr) << dynlib_error();
    void* initfail = dynlib_open((test_plugin_dir("initfail") + "plug-mm.so").c_str());
    ASSERT_NE(initfail, nullptr) << dynlib_error();
    EXPECT_NE(loop, initfail);
    Plugin record{};
    record.rate = 44100;
    record.bits = 16;
    record.channels = 2;
    record.buffers = 3;
    record.frames = 512;
    const auto init = [&](void* lib) { return reinterpret_cast<PlugInitFn>(dynlib_symbol(lib, "PLUG_INIT"))(&record); };
    EXPECT_EQ(init(initfail), 0);
    EXPECT_EQ(init(loop), 1);
    reinterpret_cast<PlugExitFn>(dynlib_symbol(loop, "PLUG_EXIT"))();
    dynlib_close(initfail);
    dynlib_close(loop);
}

// The loader's own refusal names the plug-in's file, not the copy it was
// handed.
TEST_F(PluginFiles, LoaderRefusalNamesTheRealFile) {
    const std::string file = test_plugin_dir("unresolved") + "plug-mm.so";
    EXPECT_EQ(dynlib_open(file.c_str()), nullptr);
    const std::string why = dynlib_error();
    EXPECT_EQ(why, file + ": undefined symbol: snx_test_defined_nowhere");
    EXPECT_EQ(why.find("/proc/"), std::string::npos) << why;
}

TEST_F(PluginFiles, OddPlugpathsFailCleanly) {
    const std::string huge(5 << 20, 'x');  // several MB once overflowed the loader's stack
    const std::string file = (dir_ / "regular").string();
    write_bytes(file, {'x'});
    struct Case {
        std::string plugpath;
        std::string expected;
    };
    const Case cases[] = {
        {"/" + huge + "/", "path longer than PATH_MAX"},
        {file + "/", "Not a directory"},
        {file, "No such file or directory"},  // "regularplug-mm.so": no separator is added
    };
    for (const Case& c : cases) {
        snx_engine_reset();
        SNX_SET_PLUGPATH(c.plugpath.c_str());
        snx_set_library_plugdir("");
        EXPECT_EQ(SNX_INIT(44100, 2, 3, 512, -1), 0);
        const std::string why = SNX_GET_LASTERROR();
        EXPECT_LT(why.size(), 1024u);
        EXPECT_NE(why.find(c.expected), std::string::npos) << why;
        EXPECT_EQ(std::string(SNX_GET_PLUGPATH()).size(), c.plugpath.size());
        snx_set_library_plugdir(test_plugin_dir("loop"));
        EXPECT_EQ(SNX_INIT(44100, 2, 3, 512, -1), 1) << SNX_GET_LASTERROR();
        EXPECT_EQ(SNX_EXIT(), 1);
    }
}

TEST(PluginFileCheck, AcceptsRealLibraries) {
    std::string why;
    EXPECT_EQ(dynlib_check_file((test_plugin_dir("loop") + "plug-mm.so").c_str(), &why), 1) << why;
    EXPECT_EQ(dynlib_check_file((build_dir() + "/libsnx.so").c_str(), &why), 1) << why;
    // The engine's own library, found through the address of its code.
    EXPECT_NE(dynlib_path_of(reinterpret_cast<const void*>(&SNX_INIT)).find('/'), std::string::npos);
}

// Segments apart in memory may map the same file bytes: one more segment,
// after the others, over the whole file.
TEST(PluginFileCheck, AcceptsSegmentsSharingFileBytes) {
    const std::vector<char> good = read_bytes(test_plugin_dir("loop") + "plug-mm.so");
    std::vector<char> b = good;
    auto h = field<Elf64_Ehdr>(b, 0);
    std::vector<Elf64_Phdr> table;
    size_t after_loads = 0;
    uint64_t end = 0;
    for (int i = 0; i < h.e_phnum; ++i) {
        table.push_back(field<Elf64_Phdr>(b, h.e_phoff + static_cast<size_t>(i) * sizeof(Elf64_Phdr)));
        if (table.back().p_type == PT_LOAD) {
            after_loads = table.size();
            end = table.back().p_vaddr + table.back().p_memsz;
        }
    }
    Elf64_Phdr extra{};
    extra.p_type = PT_LOAD;
    extra.p_flags = PF_R;
    extra.p_vaddr = extra.p_paddr = (end + 0x1fff) & ~uint64_t{0xfff};
    extra.p_filesz = extra.p_memsz = b.size() + (table.size() + 1) * sizeof(Elf64_Phdr);
    extra.p_align = 0x1000;
    table.insert(table.begin() + static_cast<std::ptrdiff_t>(after_loads), extra);
    h.e_phoff = b.size();
    h.e_phnum = static_cast<uint16_t>(table.size());
    set_field(b, 0, h);
    b.resize(extra.p_filesz);
    std::memcpy(b.data() + h.e_phoff, table.data(), table.size() * sizeof(Elf64_Phdr));
    char pattern[] = "/tmp/snx-plugshare-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path file = fs::path(pattern) / "plug-mm.so";
    write_bytes(file, b);
    std::string why;
    EXPECT_EQ(dynlib_check_file(file.c_str(), &why), 1) << why;
    fs::remove_all(pattern);
}

}  // namespace
