// SPDX-License-Identifier: Zlib
// Finding the output plug-in on disk: plugpath first, then the library's own
// plug-in folder; files that are no loadable plug-in are refused before the
// system loader sees them, with the file and the reason in SNX_GET_LASTERROR.
#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "dynlib.h"
#include "sound/snx_local.h"

namespace fs = std::filesystem;

namespace {

// Falls back to the current folder when SKY_BUILD_DIR is unset, so a run by hand must start in the
// build folder.
std::string build_dir() {
    const char* build = std::getenv("SKY_BUILD_DIR");
    return build ? build : ".";
}

// The trailing slash matters: the engine appends plug-mm.so to the plugpath as it stands, without
// adding a separator.
std::string plugin_dir(const char* kind) { return build_dir() + "/tests/sound/plugins/" + kind + "/"; }

// A file that cannot be opened gives an empty vector rather than an error, so callers check the
// size before using the bytes.
std::vector<char> bytes_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where the last loadable segment ends: the part of a library the loader maps
// (debug information may follow it).
size_t loaded_end(const std::vector<char>& bytes) {
    // The bytes must hold a complete 64-bit ELF header and program header table; nothing here
    // checks that. The structs are copied out with memcpy because a char buffer promises no
    // alignment for them.
    Elf64_Ehdr h;
    std::memcpy(&h, bytes.data(), sizeof h);
    size_t end = 0;
    for (int i = 0; i < h.e_phnum; ++i) {
        Elf64_Phdr ph;
        std::memcpy(&ph, bytes.data() + h.e_phoff + static_cast<size_t>(i) * sizeof ph, sizeof ph);
        // Takes the maximum, so the order of the segments does not matter. It adds p_filesz, not
        // p_memsz, because zero-filled data takes no room in the file.
        if (ph.p_type == PT_LOAD) end = std::max<size_t>(end, ph.p_offset + ph.p_filesz);
    }
    return end;
}

void write_file(const fs::path& file, const std::vector<char>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Gives each test a freshly reset engine and an empty folder of its own. The library plug-in
// folder outlives a single test, so it is saved before the test changes it and put back
// afterwards.
class PluginFiles : public ::testing::Test {
protected:
    void SetUp() override {
        snx_engine_reset();
        saved_fallback_ = snx_library_plugdir();
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/snx-plugfiles-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        snx_engine_reset();
        snx_set_library_plugdir(saved_fallback_);
        fs::remove_all(dir_);
    }
    fs::path dir_;
    std::string saved_fallback_;
};

// The plugpath folder exists but is empty, so a successful SNX_INIT can only have come from the
// library folder.
TEST_F(PluginFiles, LibraryFolderIsTriedWhenPlugpathHasNoPlugin) {
    SNX_SET_PLUGPATH((dir_.string() + "/").c_str());
    snx_set_library_plugdir(plugin_dir("loop"));
    ASSERT_EQ(SNX_INIT(44100, 2, 3, 512, -1), 1) << SNX_GET_LASTERROR();
    EXPECT_STREQ(SNX_GET_LASTERROR(), "");
    EXPECT_STREQ(SNX_GET_PLUGNAME(), "test plug-in");
    EXPECT_EQ(std::string(SNX_GET_PLUGPATH()), dir_.string() + "/");  // unchanged
    EXPECT_EQ(SNX_EXIT(), 1);
}

TEST_F(PluginFiles, PlugpathPluginComesFirst) {
    // The plugpath one is taken even though it then refuses the device.
    SNX_SET_PLUGPATH(plugin_dir("initfail").c_str());
    snx_set_library_plugdir(plugin_dir("loop"));
    EXPECT_EQ(SNX_INIT(44100, 2, 3, 512, -1), 0);
    const std::string why = SNX_GET_LASTERROR();
    EXPECT_NE(why.find(plugin_dir("initfail") + "plug-mm.so: could not open the device"), std::string::npos) << why;
    // Still one: the library folder's plug-in was not added after the first one refused the
    // device.
    EXPECT_EQ(SNX_GET_NUMOFPLUGOUTS(), 1);
}

TEST_F(PluginFiles, NoPluginAnywhereSaysWhereItLooked) {
    SNX_SET_PLUGPATH("/nonexistent/a/");
    snx_set_library_plugdir("/nonexistent/b/");
    EXPECT_EQ(SNX_INIT(44100, 2, 3, 512, -1), 0);
    // The whole text is compared, which fixes the search order too: plugpath first, then the
    // library folder, joined by a semicolon.
    EXPECT_STREQ(SNX_GET_LASTERROR(),
                 "no output plug-in found: /nonexistent/a/plug-mm.so: No such file or directory; "
                 "/nonexistent/b/plug-mm.so: No such file or directory");
    // The failure is this thread's: another thread sees an empty text.
    std::string other = "unset";
    // Starts from "unset" so that a thread that never wrote the text would fail the check; join
    // makes the read afterwards free of a race.
    std::thread([&] { other = SNX_GET_LASTERROR(); }).join();
    EXPECT_EQ(other, "");
}

// Bad plug-in files: refused with the reason, never a crash (a truncated
// library used to die of SIGBUS inside the loader), and the library's own
// folder is still tried.
TEST_F(PluginFiles, BadFilesAreRefusedAndTheFallbackStillTried) {
    const std::vector<char> good = bytes_of(plugin_dir("loop") + "plug-mm.so");
    ASSERT_GT(good.size(), 1000u);
    // The functions in make are lambdas without captures, since only those convert to a plain
    // function pointer; the good bytes therefore come in as an argument.
    struct Case {
        const char* name;
        const char* reason;
        void (*make)(const fs::path& plug, const std::vector<char>& good);
    };
    // Cuts are measured from the loaded end, not the file size. With segments ending at 16000 in a
    // 100000-byte file, a quarter of the file would keep all 16000 bytes and truncate nothing that
    // gets mapped; a quarter of the loaded end keeps 4000. The 5% cut keeps 800, still enough for
    // the 64-byte header and 13 program headers of 56 bytes, so the segment check is the one that
    // answers. Keeping 64 bytes leaves the header alone.
    const Case cases[] = {
        {"text file", "not an ELF file",
         [](const fs::path& p, const std::vector<char>&) { write_file(p, std::vector<char>(100, 'x')); }},
        {"empty file", "too short for an ELF header", [](const fs::path& p, const std::vector<char>&) { write_file(p, {}); }},
        {"first 25%", "truncated: a loadable segment ends past the end of the file",
         [](const fs::path& p, const std::vector<char>& g) { write_file(p, {g.begin(), g.begin() + loaded_end(g) / 4}); }},
        {"first 5%", "truncated: a loadable segment ends past the end of the file",
         [](const fs::path& p, const std::vector<char>& g) { write_file(p, {g.begin(), g.begin() + loaded_end(g) / 20}); }},
        {"header only", "program headers lie past the end of the file",
         [](const fs::path& p, const std::vector<char>& g) { write_file(p, {g.begin(), g.begin() + 64}); }},
        {"32-bit class", "ELF file of another word size or byte order",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             // Only the class byte changes, to the 32-bit value; the rest stays a valid 64-bit
             // library, so nothing else can cause the refusal.
             b[4] = 1;  // EI_CLASS
             write_file(p, b);
         }},
        {"executable type", "not a shared library",
         [](const fs::path& p, const std::vector<char>& g) {
             std::vector<char> b = g;
             // e_type is two bytes, low byte first here, so 2 followed by 0 reads as 2.
             b[16] = 2;  // e_type ET_EXEC
             b[17] = 0;
             write_file(p, b);
         }},
        {"folder", "not a regular file", [](const fs::path& p, const std::vector<char>&) { fs::create_directory(p); }},
        {"fifo", "not a regular file", [](const fs::path& p, const std::vector<char>&) { mkfifo(p.c_str(), 0600); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path plug = dir_ / "plug-mm.so";
        // The previous case may have left a folder or a fifo under this name, which the next write
        // could not simply replace.
        fs::remove_all(plug);
        c.make(plug, good);
        snx_engine_reset();
        SNX_SET_PLUGPATH((dir_.string() + "/").c_str());
        snx_set_library_plugdir("");
        EXPECT_EQ(SNX_INIT(44100, 2, 3, 512, -1), 0);
        EXPECT_EQ(std::string(SNX_GET_LASTERROR()),
                  "no output plug-in found: " + plug.string() + ": " + c.reason);
        // Second pass with the same bad file still in place: now the library folder holds a good
        // plug-in, and the refusal must not end the search.
        snx_engine_reset();
        SNX_SET_PLUGPATH((dir_.string() + "/").c_str());
        snx_set_library_plugdir(plugin_dir("loop"));
        EXPECT_EQ(SNX_INIT(44100, 2, 3, 512, -1), 1) << SNX_GET_LASTERROR();
        EXPECT_EQ(SNX_EXIT(), 1);
    }
}

TEST_F(PluginFiles, OddPlugpathsFailCleanly) {
    // 5 << 20 is 5242880 characters, far beyond PATH_MAX.
    const std::string huge(5 << 20, 'x');  // several MB once overflowed the loader's stack
    const std::string file = (dir_ / "regular").string();
    write_file(file, {'x'});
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
        // Keeps the message short even for the huge path, so the path cannot be echoed in full,
        // while the getter below must still return its full length.
        EXPECT_LT(why.size(), 1024u);
        EXPECT_NE(why.find(c.expected), std::string::npos) << why;
        EXPECT_EQ(std::string(SNX_GET_PLUGPATH()).size(), c.plugpath.size());
        // No reset in between: the same engine must recover from the failed SNX_INIT with the odd
        // plugpath still set.
        snx_set_library_plugdir(plugin_dir("loop"));
        EXPECT_EQ(SNX_INIT(44100, 2, 3, 512, -1), 1) << SNX_GET_LASTERROR();
        EXPECT_EQ(SNX_EXIT(), 1);
    }
}

// The counterpart of the bad files: the check must not refuse real libraries. It calls the check
// directly and starts no engine, so it needs no fixture.
TEST(PluginFileCheck, AcceptsRealLibraries) {
    std::string why;
    EXPECT_EQ(dynlib_check_file((plugin_dir("loop") + "plug-mm.so").c_str(), &why), 1) << why;
    EXPECT_EQ(dynlib_check_file((build_dir() + "/libsnx.so").c_str(), &why), 1) << why;
    // The engine's own library, found through the address of its code.
    EXPECT_NE(dynlib_path_of(reinterpret_cast<const void*>(&SNX_INIT)).find('/'), std::string::npos);
}

}  // namespace
