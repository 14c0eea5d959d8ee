// SPDX-License-Identifier: Zlib
// The private temporary folders' lock files, and the sweep that removes the
// folders a killed process left behind.
//
// Each process holds an flock on the "lock" file in its folder for as long
// as the folder exists; the kernel lets go of it when the process dies, how
// ever it dies. The lock file is made and locked under another name and then
// renamed, so a folder's "lock" is locked from the moment it can be seen.
// A folder is swept only when it has our name pattern, is a real directory
// of this user, holds a "lock" that nobody holds, and then only our files
// go: anything else in it stays, and with it the folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "snx_mp3.h"

namespace {

constexpr const char* kLockName = "lock";
constexpr const char* kLockMaking = "lock.new";

// "snx-" and the six characters mkdtemp puts in place of XXXXXX.
bool our_folder_name(const char* name) {
    if (std::strncmp(name, "snx-", 4) != 0 || std::strlen(name) != 10) return false;
    for (const char* p = name + 4; *p; ++p)
        if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9'))) return false;
    return true;
}

// The files our loads leave in a folder: "tmpfile<n>.wav", and the locks.
bool our_file_name(const char* name) {
    if (std::strcmp(name, kLockName) == 0 || std::strcmp(name, kLockMaking) == 0) return true;
    if (std::strncmp(name, "tmpfile", 7) != 0) return false;
    const char* p = name + 7;
    if (*p < '0' || *p > '9') return false;
    while (*p >= '0' && *p <= '9') ++p;
    return std::strcmp(p, ".wav") == 0;
}

// Removes the folder `name` in `parent` when it is a stale one of ours.
void sweep_one(int parent, const char* name) {
    struct stat st{};
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return;
    const int dir = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return;
    const int lock = ::openat(dir, kLockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    // No lock file: not ours, or one being made right now. A held lock: its
    // process lives.
    if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0) {
        if (DIR* d = ::fdopendir(::dup(dir))) {
            while (const dirent* entry = ::readdir(d)) {
                if (!our_file_name(entry->d_name)) continue;
                struct stat file{};
                if (::fstatat(dir, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(file.st_mode))
                    ::unlinkat(dir, entry->d_name, 0);
            }
            ::closedir(d);
        }
        ::unlinkat(parent, name, AT_REMOVEDIR);  // fails, as it should, when anything else is left
    }
    if (lock >= 0) ::close(lock);
    ::close(dir);
}

}  // namespace

int snx_lock_temp_folder(const std::string& folder) {
    const std::string making = folder + "/" + kLockMaking;
    const int fd = ::open(making.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(making.c_str(), (folder + "/" + kLockName).c_str()) != 0) {
        ::unlink(making.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

void snx_sweep_stale_temp_folders(const std::string& parent, const std::string& own) {
    const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    DIR* d = ::fdopendir(::dup(dir));
    if (!d) {
        ::close(dir);
        return;
    }
    const size_t slash = own.find_last_of('/');
    const std::string own_name = slash == std::string::npos ? own : own.substr(slash + 1);
    while (const dirent* entry = ::readdir(d))
        if (our_folder_name(entry->d_name) && own_name != entry->d_name) sweep_one(dir, entry->d_name);
    ::closedir(d);
    ::close(dir);
}
