// SPDX-License-Identifier: Zlib
#include "platform/user_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/paths.h"

namespace {

// Flushes a file or folder to the disk. In a web page the files live in
// memory until persist_saved_files hands them to the browser, and the
// program may be saving from a page event, where nothing may wait.
int sync_fd(int fd) {
#ifdef __EMSCRIPTEN__
    (void)fd;
    return 0;
#else
    return ::fsync(fd);
#endif
}

// In a web page the per-user folder is a file system kept in the browser's
// IndexedDB (mounted by the page): a save reaches it only when written
// there. The folder's files go there in one transaction; until it has
// completed they also wait in localStorage, which is written at once, so
// that a save made while the page is being closed (when IndexedDB work is
// dropped) is still there at the next load (the page applies it).
#ifdef __EMSCRIPTEN__
extern "C" void sky_saves_persist();  // web/page.js
#endif

void persist_saved_files() {
#ifdef __EMSCRIPTEN__
    sky_saves_persist();
#endif
}

constexpr const char* APP_FOLDER = "skydroppers";
// A temporary this old is no save in progress.
constexpr time_t STALE_SECONDS = 60;
// Per-user files are small; the copy made on the first run reads no more.
constexpr size_t MAX_COPY_BYTES = 1 << 20;

std::string home_dir() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return "";
}

void strip_trailing_slashes(std::string& path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
}

// mkdir -p with `mode` for what is made; true when `path` is a folder after.
bool make_folders(const std::string& path, mode_t mode) {
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
        struct stat st{};
        if (::mkdir(part.c_str(), mode) != 0) {
            const int made_error = errno;
            if (::stat(part.c_str(), &st) != 0) {
                errno = made_error;
                return false;
            }
            if (!S_ISDIR(st.st_mode)) {
                errno = ENOTDIR;
                return false;
            }
        }
        if (slash == std::string::npos) return true;
    }
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool write_all_at(int fd, const std::string& data, off_t offset) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool read_all(int fd, size_t max_bytes, std::string& bytes) {
    bytes.clear();
    char buffer[4096];
    while (bytes.size() < max_bytes) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, max_bytes - bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

void sync_folder(const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        sync_fd(dir);
        ::close(dir);
    }
}

// The folder takes no new file, but the file itself may be writable: write
// the new bytes over the old ones, then cut to length. The old bytes that
// this changes and the game could read (the ones the write covers, and the
// first MAX_COPY_BYTES, beyond which no reader of these files looks) are read
// first and put back when the write fails, so a full disk keeps them. A huge
// file thus costs no more memory than a small one.
bool rewrite_in_place(const std::string& path, const std::string& given, bool (*pad)(std::string&, size_t)) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    std::string old;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        ok = false;
    }
    const size_t old_size = ok ? static_cast<size_t>(st.st_size) : 0;
    // Grown to the old length, the new bytes go over the old ones in one
    // write and nothing is cut: a kill finds the old file or the new one.
    std::string padded;
    if (pad && given.size() < old_size && old_size <= MAX_COPY_BYTES) {
        padded = given;
        if (!pad(padded, old_size) || padded.size() != old_size) padded.clear();
    }
    const std::string& bytes = padded.empty() ? given : padded;
    ok = ok && read_all(fd, std::min(old_size, std::max(bytes.size(), MAX_COPY_BYTES)), old);
    if (ok) {
        ok = write_all_at(fd, bytes, 0) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
        const bool cut = ok;
        ok = ok && sync_fd(fd) == 0;
        if (!ok) {
            const int saved = errno;
            // The whole file was kept, or nothing beyond the kept bytes was
            // cut yet: the old length comes back. Otherwise the file ends
            // after the kept bytes.
            const size_t length = old.size() == old_size || !cut ? old_size : old.size();
            if (write_all_at(fd, old, 0) && ::ftruncate(fd, static_cast<off_t>(length)) == 0) sync_fd(fd);
            errno = saved;
        }
    }
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

bool is_temp_suffix(std::string_view s) {
    if (s.size() != 6) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

}  // namespace

namespace {

// The per-user folder as user_data_dir() makes it; on failure "" and `why`
// names the folder and the reason.
std::string make_user_data_dir(std::string& why) {
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // XDG base directories: a relative XDG_DATA_HOME is to be ignored.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const std::string home = home_dir();
        if (home.empty()) {
            why = "no home folder";
            return "";
        }
        base = home + "/.local/share";
    }
    strip_trailing_slashes(base);
    const std::string dir = (base == "/" ? "" : base) + "/" + APP_FOLDER;
    if (!make_folders(dir, 0700)) {
        why = dir + ": " + std::strerror(errno);
        return "";
    }
    return dir + "/";
}

}  // namespace

std::string user_data_dir() {
    std::string why;
    return make_user_data_dir(why);
}

bool save_file_atomically(const std::string& path, const std::string& bytes,
                          bool (*pad)(std::string& bytes, size_t length)) {
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        const int saved = errno;
        if (saved == EACCES || saved == EPERM) {
            struct stat st{};
            if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                const bool rewritten = rewrite_in_place(path, bytes, pad);
                if (rewritten) persist_saved_files();
                return rewritten;
            }
        }
        errno = saved;
        return false;
    }
    // A replaced file keeps its permissions; a new one gets the usual ones.
    struct stat st{};
    mode_t mode;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
#ifdef __EMSCRIPTEN__
        // Emscripten's umask() reports 0777 whatever was set, which would
        // leave a new file unreadable; the page's files are its own.
        mode = 0600;
#else
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
#endif
    }
    bool ok = ::fchmod(fd, mode) == 0;
    ok = ok && write_all_at(fd, bytes, 0) && sync_fd(fd) == 0;
    int saved = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        saved = errno ? errno : saved;
        ::unlink(temp.c_str());
        errno = saved;
        return false;
    }
    // Make the rename itself durable, so a power cut cannot bring back the old file.
    sync_folder(folder_of(path));
    persist_saved_files();
    return true;
}

int lock_folder_of(const std::string& path) {
    const int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int locked;
    do locked = ::flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked == 0) return fd;
    ::close(fd);
    return -1;
}

void unlock_folder(int fd) {
    if (fd >= 0) ::close(fd);  // closing the last descriptor releases the lock
}

void remove_stale_temporaries(const std::string& path) {
    const std::string folder = folder_of(path);
    const std::string prefix = name_of(path) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) continue;
        if (!is_temp_suffix(name.substr(prefix.size()))) continue;
        const std::string full = folder + "/" + std::string(name);
        struct stat st{};
        if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (now - st.st_mtime < STALE_SECONDS) continue;  // perhaps another copy of the game saving now
        ::unlink(full.c_str());
    }
    ::closedir(dir);
}

FileRead read_regular_file(const std::string& path, size_t max_bytes, std::string& bytes, std::string& why) {
    bytes.clear();
    why.clear();
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return FileRead::missing;
        why = errno == ELOOP ? "is a symbolic link" : std::strerror(errno);
        return FileRead::refused;
    }
    struct stat st{};
    FileRead result = FileRead::ok;
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        result = FileRead::refused;
    } else if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "is a folder" : "is not a regular file";
        result = FileRead::refused;
    } else if (!read_all(fd, max_bytes, bytes)) {
        why = std::strerror(errno);
        result = FileRead::refused;
    }
    ::close(fd);
    return result;
}

int open_regular_file(const std::string& path, bool for_writing, std::string& why) {
    why.clear();
    // O_NONBLOCK: opening a FIFO must not wait for its other end.
    const int flags = (for_writing ? O_WRONLY | O_CREAT : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = ::open(path.c_str(), flags, 0666);
    struct stat st{};
    if (fd < 0) {
        const int saved = errno;
        // A FIFO nobody reads refuses a non-blocking writer with ENXIO.
        why = saved == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? "not a regular file"
                                                                                         : std::strerror(saved);
        return -1;
    }
    if (::fstat(fd, &st) != 0) why = std::strerror(errno);
    else if (S_ISDIR(st.st_mode)) why = "is a folder";
    else if (!S_ISREG(st.st_mode)) why = "not a regular file";
    else if (for_writing && ::ftruncate(fd, 0) != 0) why = std::strerror(errno);
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) why = std::strerror(errno);
    if (why.empty()) return fd;
    ::close(fd);
    return -1;
}

bool write_regular_file(const std::string& path, const std::string& bytes, std::string& why) {
    const int fd = open_regular_file(path, true, why);
    if (fd < 0) return false;
    const bool written = write_all_at(fd, bytes, 0);
    if (!written) why = std::strerror(errno);
    if (::close(fd) != 0 && written) why = std::strerror(errno);
    return why.empty();
}

std::string user_file_path(std::string_view game_path) {
    const std::string game_file = native_path(game_path);
    std::string why;
    const std::string dir = make_user_data_dir(why);
    if (dir.empty()) {
        // The game's own file is the next best place, where it can be written.
        const bool writable = ::access(folder_of(game_file).c_str(), W_OK) == 0;
        std::fprintf(stderr, "skydroppers: no per-user folder (%s); %s%s\n", why.c_str(),
                     writable ? "using " : "nothing is kept", writable ? game_file.c_str() : "");
        return writable ? game_file : "";
    }
    const std::string path = dir + name_of(game_file);
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT) return path;
    std::string bytes;
    if (read_regular_file(game_file, MAX_COPY_BYTES, bytes, why) == FileRead::ok &&
        !save_file_atomically(path, bytes))
        std::fprintf(stderr, "skydroppers: cannot copy %s to %s: %s\n", game_file.c_str(), path.c_str(),
                     std::strerror(errno));
    return path;
}
