// SPDX-License-Identifier: Zlib
// libsnx.so exports exactly its C API: every function listed in
// src/sound/libsnx.exports, and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>
#include "support/build_folder.h"
#include "support/exports.h"

namespace {

// Runs the tool on the built library through the shell and returns its standard output, one string
// per line. A failed popen gives an empty vector, the same as a tool that prints nothing, so both
// tests assert that they got output.
std::vector<std::string> lines_of(const std::string& tool) {
    std::vector<std::string> lines;
    const std::string cmd = tool + " " + support::build_dir() + "/libsnx.so";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return lines;
    char line[1024];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        lines.push_back(s);
    }
    pclose(p);
    return lines;
}

std::set<std::string> exported_symbols() {
    std::set<std::string> names;
    for (const std::string& s : lines_of("nm -D --defined-only")) {
        // The symbol name is the last field: "0000000000001a20 T SNX_INIT" gives "SNX_INIT", and a
        // line without spaces is taken whole.
        const size_t space = s.rfind(' ');
        std::string name = space == std::string::npos ? s : s.substr(space + 1);
        // Cutting at the first '@' handles both "name@VER" and "name@@VER".
        const size_t at = name.find('@');  // a version tag, if any
        if (at != std::string::npos) name = name.substr(0, at);
        if (!name.empty()) names.insert(name);
    }
    return names;
}

TEST(Symbols, ExportedAreExactlyTheApi) {
    const std::set<std::string> expected = support::library_exports();
    const std::set<std::string> exported = exported_symbols();
    ASSERT_GT(expected.size(), 80u);
    ASSERT_FALSE(exported.empty()) << "nm found nothing";
    // Two one-way checks instead of one set comparison, so a failure names each missing or extra
    // symbol.
    for (const std::string& name : expected) EXPECT_TRUE(exported.count(name)) << "listed in libsnx.exports, not exported: " << name;
    for (const std::string& name : exported) EXPECT_TRUE(expected.count(name)) << "exported, not listed in libsnx.exports: " << name;
}

TEST(Symbols, TheLibraryDoesNotLinkSdl) {
    const std::vector<std::string> dynamic = lines_of("readelf -d");
    ASSERT_FALSE(dynamic.empty());
    int needed = 0;
    for (const std::string& line : dynamic) {
        // NEEDED entries list direct dependencies only; a library pulled in by another one does
        // not show here.
        if (line.find("(NEEDED)") == std::string::npos) continue;
        ++needed;
        EXPECT_EQ(line.find("SDL"), std::string::npos) << line;
    }
    // With no NEEDED line the loop would have checked nothing and still passed.
    EXPECT_GT(needed, 0);
}

}  // namespace
