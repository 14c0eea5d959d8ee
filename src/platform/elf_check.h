// SPDX-License-Identifier: Zlib
// The checks a shared library's file passes before the system loader sees it
// (dynlib_check_file). The loader trusts the file: it maps the segments its
// headers describe (a truncated file dies of SIGBUS) and follows the
// dynamic section's addresses (one pointing outside the mapped segments dies
// of SIGSEGV inside dlopen). These checks catch damaged files. They do not
// make a hostile library safe: its code runs as soon as it is loaded.
#pragma once

#include <string>

// 1 when the open file `fd` is an ELF shared object for this machine whose
// loadable segments lie inside the file and do not overlap in memory, and
// whose dynamic section lies inside a loadable segment, ends with DT_NULL,
// and points only inside loadable segments: its string, symbol, hash,
// version and relocation tables with their sizes and the hash tables'
// chains inside a segment's file part (not in the zeros past it), the
// relocations' targets and symbols, the library names. Otherwise 0 with
// the reason in *why. The check reads the file's loaded part once (memory
// no larger than the file) and its work grows with the file's size only.
int elf_check_shared_library(int fd, std::string* why);
