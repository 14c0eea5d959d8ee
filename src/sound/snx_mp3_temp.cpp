// SPDX-License-Identifier: Zlib
// The MP3 loader's temporary WAV files: the counter of automatic names, the
// private folder they live in (made on first use, removed at SNX_EXIT and
// at process exit), and the canonical header they are written with.
#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "snx_mp3.h"

namespace {

std::atomic<int32_t> g_temp_counter{0};

// The private folder of automatic temporary names, made on first use and
// removed at SNX_EXIT and at process exit. Plain storage, so that it is still
// there for SNX_EXIT when the engine ends with the process.
std::mutex g_temp_folder_lock;
char g_temp_folder[PATH_MAX] = {};
int g_temp_folder_lock_fd = -1;  // held (flock) while the folder exists

struct TempFolderCleanup {
    ~TempFolderCleanup() { snx_remove_temp_folder(); }
} g_temp_folder_cleanup;

}  // namespace

std::string snx_make_temp_folder() {
    std::lock_guard<std::mutex> hold(g_temp_folder_lock);
    if (!g_temp_folder[0]) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = tmp && tmp[0] == '/' ? tmp : "/tmp";
        while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
        pattern += "/snx-XXXXXX";
        if (pattern.size() >= sizeof g_temp_folder || !::mkdtemp(pattern.data())) return "";
        std::memcpy(g_temp_folder, pattern.c_str(), pattern.size() + 1);
        // The lock tells other processes this folder is in use; the folders
        // of processes that died without removing theirs go now.
        g_temp_folder_lock_fd = snx_lock_temp_folder(pattern);
        snx_sweep_stale_temp_folders(pattern.substr(0, pattern.find_last_of('/')), pattern);
    }
    return g_temp_folder;
}

namespace {

void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

}  // namespace

void snx_wav_header(uint8_t out[SNX_WAV_HEADER_BYTES], int32_t channels, int32_t rate, uint32_t data_bytes) {
    const uint32_t frame = 2u * static_cast<uint32_t>(channels);
    std::memcpy(out, "RIFF", 4);
    put32(out + 4, 36u + data_bytes);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    put32(out + 16, 16);
    put16(out + 20, 1);
    put16(out + 22, static_cast<uint32_t>(channels));
    put32(out + 24, static_cast<uint32_t>(rate));
    put32(out + 28, frame * static_cast<uint32_t>(rate));
    put16(out + 32, frame);
    put16(out + 34, 16);
    std::memcpy(out + 36, "data", 4);
    put32(out + 40, data_bytes);
}

int32_t snx_temp_counter() { return g_temp_counter.load(); }

void snx_temp_folder_before_fork() { g_temp_folder_lock.lock(); }

void snx_temp_folder_after_fork(bool child) {
    if (!child) {
        g_temp_folder_lock.unlock();
        return;
    }
    g_temp_folder[0] = '\0';
    if (g_temp_folder_lock_fd >= 0) ::close(g_temp_folder_lock_fd);  // the parent's copy keeps the lock
    g_temp_folder_lock_fd = -1;
    new (&g_temp_folder_lock) std::mutex();  // taken before the fork by a thread of the parent
}

int32_t snx_next_temp_counter() { return g_temp_counter.fetch_add(1) + 1; }

std::string snx_temp_folder() {
    std::lock_guard<std::mutex> hold(g_temp_folder_lock);
    return g_temp_folder;
}

void snx_remove_temp_folder() {
    std::lock_guard<std::mutex> hold(g_temp_folder_lock);
    if (!g_temp_folder[0]) return;
    // Only this process writes in it: whatever it holds is a leftover of ours.
    if (DIR* dir = ::opendir(g_temp_folder)) {
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
        ::closedir(dir);
    }
    ::rmdir(g_temp_folder);
    g_temp_folder[0] = '\0';
    if (g_temp_folder_lock_fd >= 0) ::close(g_temp_folder_lock_fd);
    g_temp_folder_lock_fd = -1;
}

