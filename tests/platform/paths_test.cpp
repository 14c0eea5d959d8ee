// SPDX-License-Identifier: Zlib
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

// Checks how file names written with backslashes become native paths, and which folder is chosen
// for the data files and for plug-ins. The folder tests build a small installation under the
// temporary folder, pass its program folder to the search functions and compare the returned path
// as text, closing slash included. Both switch the current folder of the whole process, so they
// must put it back before they delete the tree and before another test uses relative paths.
TEST(NativePath, TurnsEveryBackslashIntoASlashAndNothingElse) {
    const struct {
        const char* game;
        const char* native;
    } cases[] = {
        {"data\\font.bmp", "data/font.bmp"},
        {"data\\Skydroppers Scores.dat", "data/Skydroppers Scores.dat"},
        {"data/airplane.mp3", "data/airplane.mp3"},
        {"a\\\\b\\", "a//b/"},
        {"", ""},
        {"no separators", "no separators"},
    };
    for (const auto& c : cases) EXPECT_EQ(native_path(c.game), c.native) << c.game;
}

TEST(NativePath, OpensGameFileNamesOnThisSystem) {
    const auto dir = std::filesystem::temp_directory_path() / "sky_paths_test";
    std::filesystem::create_directories(dir);
    // The folder part keeps its native slashes and just the last separator is a backslash, so the
    // file lands in dir only if open_native converts the name before opening it.
    const std::string game_name = dir.string() + "\\hello.txt";
    std::FILE* f = open_native(game_name, "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("hi", f);
    std::fclose(f);
    EXPECT_TRUE(std::filesystem::exists(dir / "hello.txt"));
    std::filesystem::remove_all(dir);
}

TEST(DataFolder, SearchOrderIsEnvironmentCurrentFolderBesideTheProgramInstalled) {
    namespace fs = std::filesystem;
    // The process id keeps two runs at the same time out of each other's tree; the removal that
    // follows clears what a run that was cut short left under the same id.
    const fs::path root = fs::temp_directory_path() / ("sky_data_search_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path cwd = root / "cwd", games = root / "usr" / "games";
    fs::create_directories(cwd);
    fs::create_directories(games);
    auto add_font = [](const fs::path& folder) {
        fs::create_directories(folder);
        std::ofstream(folder / "font.bmp") << "BM";
    };
    const fs::path old_cwd = fs::current_path();
    fs::current_path(cwd);
    std::string looked;

    // Nothing anywhere: every place is named.
    EXPECT_EQ(find_data_dir(nullptr, games.string(), looked), "");
    // The installed folder is derived from the program's: for root/usr/games it is
    // root/usr/share/games/skydroppers/data/.
    EXPECT_EQ(looked, "./data/, " + (games / "data/").string() + ", " + (root / "usr/share/games/skydroppers/data/").string());
    // An empty environment value counts as unset, and an empty program folder drops both places
    // derived from it.
    EXPECT_EQ(find_data_dir("", "", looked), "");
    EXPECT_EQ(looked, "./data/");

    // A data folder without the font does not count.
    fs::create_directories(cwd / "data");
    EXPECT_EQ(find_data_dir(nullptr, games.string(), looked), "");

    // The font is added in reverse search order, so at each step the new folder must win over the
    // ones already filled.
    add_font(root / "usr/share/games/skydroppers/data");
    EXPECT_EQ(find_data_dir(nullptr, games.string(), looked), (root / "usr/share/games/skydroppers/data/").string());
    add_font(games / "data");
    EXPECT_EQ(find_data_dir(nullptr, games.string(), looked), (games / "data/").string());
    add_font(cwd / "data");
    EXPECT_EQ(find_data_dir(nullptr, games.string(), looked), "data/");
    // The environment's folder is taken unchecked: it comes back although no font was put there,
    // with one slash added if it has none.
    EXPECT_EQ(find_data_dir("/somewhere/else", games.string(), looked), "/somewhere/else/");
    EXPECT_EQ(find_data_dir("/somewhere/else/", games.string(), looked), "/somewhere/else/");

    fs::current_path(old_cwd);
    fs::remove_all(root);
}

TEST(PluginFolder, OnlyTheProgramsOwnDataFolderNeverTheCurrentOne) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("sky_plugin_dir_" + std::to_string(::getpid()));
    const fs::path games = root / "usr" / "games", cwd = root / "cwd";
    const std::string beside = (games / "data/").string();
    const std::string installed = (root / "usr/share/games/skydroppers/data/").string();
    const struct {
        const char* name;
        bool beside_exists, installed_exists;
        std::string expected;
    } cases[] = {
        {"build tree", true, false, beside},
        {"both", true, true, beside},
        {"installed", false, true, installed},
        {"neither", false, false, beside},
    };
    const fs::path old_cwd = fs::current_path();
    for (const auto& c : cases) {
        fs::remove_all(root);
        // A current folder that looks like a data folder, plug-in and all.
        fs::create_directories(cwd / "data");
        std::ofstream(cwd / "data" / "font.bmp") << "BM";
        std::ofstream(cwd / "data" / "plug-mm.so") << "";
        fs::create_directories(games);
        if (c.beside_exists) fs::create_directories(games / "data");
        if (c.installed_exists) fs::create_directories(installed);
        fs::current_path(cwd);
        // With neither folder present the answer is still the one beside the program, so a path
        // returned here need not exist.
        EXPECT_EQ(find_plugin_dir(games.string()), c.expected) << c.name;
        ::setenv("SKY_DATA_DIR", (cwd / "data").c_str(), 1);
        EXPECT_EQ(find_plugin_dir(games.string()), c.expected) << c.name << ", SKY_DATA_DIR set";
        ::unsetenv("SKY_DATA_DIR");
        fs::current_path(old_cwd);
    }
    // Without a program folder there is nothing to derive a path from, and the current folder is
    // not used in its place.
    EXPECT_EQ(find_plugin_dir(""), "");
    fs::remove_all(root);
}
