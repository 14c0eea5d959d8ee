// SPDX-License-Identifier: Zlib
// The per-user folder and safe reading and writing of the files kept there
// (high scores, settings). No SDL: usable from every module and from tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The per-user data folder, $XDG_DATA_HOME/skydroppers/ (by default
// ~/.local/share/skydroppers/), with a trailing slash. Created with mode 0700
// (its missing parents too) when missing; "" when there is no home or the
// folder cannot be made.
std::string user_data_dir();

// Replaces the file at `path` with `bytes`: a temporary file in the same
// folder, synced, renamed over `path`, the folder synced. A symbolic link
// planted at `path` is replaced, never written through. When the folder
// refuses new files but `path` is a writable regular file, the file is
// rewritten in place instead, and restored if that write fails (of a file
// over 1 MiB, which no reader looks beyond, only its first MiB and the bytes
// the write covers are kept for that, so a huge file costs no memory). False
// (with errno set) when nothing was saved; the previous file is then
// unchanged.
//
// A process killed during the in-place rewrite leaves the old bytes or the
// new ones, never a mix, when the new bytes are no shorter than the file, or
// when `pad` grows them to the file's length (a file of up to one MiB): the
// rewrite is then one write over the old bytes, with no cut after it.
// Without `pad` a shorter rewrite is written and then cut, and a kill
// between the two leaves the new bytes followed by the old file's tail.
bool save_file_atomically(const std::string& path, const std::string& bytes,
                          bool (*pad)(std::string& bytes, size_t length) = nullptr);

// Takes an exclusive advisory lock (flock) on the folder holding `path`, so
// that two copies of the game read, merge and write a file one after the
// other; waits for the other holder. The folder's descriptor, or -1 when it
// cannot be locked (the caller then goes on unlocked).
int lock_folder_of(const std::string& path);
// Releases what lock_folder_of took; -1 does nothing.
void unlock_folder(int fd);

// Removes what save_file_atomically leaves behind when the process is killed
// mid-save: regular files named `path` + "." + six letters or digits,
// owned by this user and not touched for a minute.
void remove_stale_temporaries(const std::string& path);

enum class FileRead { ok, missing, refused };

// Reads at most `max_bytes` of `path`, which must be a regular file: a
// symbolic link, a FIFO, a device or a folder is refused without blocking.
// On `refused`, `why` says why.
FileRead read_regular_file(const std::string& path, size_t max_bytes, std::string& bytes, std::string& why);

// Opens `path` for reading, or with `for_writing` for writing from scratch
// (created when missing, emptied otherwise), without waiting on a FIFO and
// only when it is a regular file. The descriptor, or -1 with the reason in
// `why` ("not a regular file", "is a folder" or the system's text).
int open_regular_file(const std::string& path, bool for_writing, std::string& why);

// Writes `bytes` as the whole contents of `path`, a regular file or a new
// one. False with the reason in `why`: the file is no regular file, or a
// write or the close failed (a full disk, the file-size limit ...).
bool write_regular_file(const std::string& path, const std::string& bytes, std::string& why);

// Where the per-user copy of a game file lives: user_data_dir() plus the
// file's own name ("data\Skydroppers Scores.dat" ->
// ~/.local/share/skydroppers/Skydroppers Scores.dat). When there is no
// per-user file yet, the game's file (looked up as native_path does) is
// copied there first, never moved. Without a per-user folder (one line on
// stderr says why), the game's own path when its folder is writable, else "".
std::string user_file_path(std::string_view game_path);
