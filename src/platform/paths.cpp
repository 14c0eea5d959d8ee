// SPDX-License-Identifier: Zlib
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Turns the game's own file names into paths this system can open, by locating one media folder
// and putting it in place of a leading data/. The folder is worked out on first need from the
// environment, the current directory and the executable's location, then kept for the rest of the
// run, so later changes to these go unnoticed. Opening and checking a file share one translation
// and so agree on the path. The plug-in folder has its own search, from the executable's location
// alone, cached the same way.
constexpr const char* MARKER = "font.bmp";

bool holds_media(const std::string& dir) {
    struct stat st{};
    return ::stat((dir + MARKER).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An empty name would become the root folder, so callers pass only names that hold something.
std::string with_slash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

std::string executable_dir() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    // readlink writes no terminating zero, so the length comes from its return value.
    const std::string exe(buffer, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "" : exe.substr(0, slash);
}

struct DataDir {
    std::string dir;
    bool found;
};

DataDir resolve_data_dir() {
    std::string looked;
    std::string dir = find_data_dir(std::getenv("SKY_DATA_DIR"), executable_dir(), looked);
    if (!dir.empty()) return {dir, true};
    std::fprintf(stderr, "skydroppers: no game data (%s) in %s; set SKY_DATA_DIR\n", MARKER, looked.c_str());
    return {"data/", false};
}

const DataDir& the_data_dir() {
    static const DataDir dir = resolve_data_dir();
    return dir;
}

}  // namespace

std::string find_data_dir(const char* env_dir, const std::string& exe_dir, std::string& looked) {
    looked.clear();
    // Taken without looking for font.bmp, so a wrong setting counts as found and shows up later,
    // when check_medium names the missing files.
    if (env_dir && *env_dir) return with_slash(env_dir);
    std::string candidates[3] = {"data/"};
    int count = 1;
    if (!exe_dir.empty()) {
        const std::filesystem::path exe(exe_dir);
        candidates[count++] = with_slash((exe / "data").lexically_normal().string());
        // Normalising works on the text alone: /usr/games gives
        // /usr/share/games/skydroppers/data/.
        candidates[count++] = with_slash((exe / "../share/games/skydroppers/data").lexically_normal().string());
    }
    for (int i = 0; i < count; ++i) {
        if (holds_media(candidates[i])) return candidates[i];
        if (!looked.empty()) looked += ", ";
        looked += i == 0 ? "./data/" : candidates[i];
    }
    return "";
}

std::string find_plugin_dir(const std::string& exe_dir) {
    if (exe_dir.empty()) return "";
    const std::filesystem::path exe(exe_dir);
    const std::string beside = with_slash((exe / "data").lexically_normal().string());
    const std::string installed = with_slash((exe / "../share/games/skydroppers/data").lexically_normal().string());
    for (const std::string* dir : {&beside, &installed}) {
        struct stat st{};
        // Being a folder is enough here; font.bmp is not looked for.
        if (::stat(dir->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return *dir;
    }
    return beside;
}

const std::string& plugin_dir() {
    static const std::string dir = find_plugin_dir(executable_dir());
    return dir;
}

const std::string& data_dir() { return the_data_dir().dir; }

bool data_dir_found() { return the_data_dir().found; }

bool check_medium(std::string_view game_path) {
    const std::string path = native_path(game_path);
    struct stat st{};
    const char* why = nullptr;
    if (::stat(path.c_str(), &st) != 0) why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode)) why = "not a regular file";
    else if (::access(path.c_str(), R_OK) != 0) why = std::strerror(errno);
    if (!why) return true;
    if (data_dir_found()) std::fprintf(stderr, "skydroppers: missing %s: %s\n", path.c_str(), why);
    return false;
}

std::string native_path(std::string_view game_path) {
    std::string path(game_path);
    std::replace(path.begin(), path.end(), '\\', '/');
    // Tested after the slashes are turned, so data\font.bmp matches too. The match is
    // case-sensitive, and other paths pass through without starting the folder search.
    if (path.size() >= 5 && path.compare(0, 5, "data/") == 0) {
        const std::string& dir = data_dir();
        if (dir != "data/") path.replace(0, 5, dir);
    }
    return path;
}

std::FILE* open_native(std::string_view game_path, const char* mode) {
    return std::fopen(native_path(game_path).c_str(), mode);
}
