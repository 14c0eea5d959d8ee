#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The public headers compile on their own, warning-free, at every language
# level a program using the library may pick.
# Usage: header_standards.sh C-compiler C++-compiler include-dir
set -uo pipefail
cc=$1 cxx=$2 inc=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for header in plugin.h snx.h; do
  printf '#include "%s"\n#include "%s"\nint snx_header_user(void) { return (int)sizeof(Plugin); }\n' \
    "$header" "$header" >"$work/use.c"
  cp "$work/use.c" "$work/use.cpp"
  for std in c89 c99 c11 c17; do
    if ! "$cc" -std=$std -Wall -Wextra -pedantic -Werror -I"$inc" -c "$work/use.c" -o "$work/use.o"; then
      echo "FAILED: $header as $std"; failed=1
    fi
  done
  for std in c++98 c++11 c++20; do
    if ! "$cxx" -std=$std -Wall -Wextra -pedantic -Werror -I"$inc" -c "$work/use.cpp" -o "$work/use.o"; then
      echo "FAILED: $header as $std"; failed=1
    fi
  done
done
# The layout checks bite at the old language levels too.
printf '#include "plugin.h"\nSNX_STATIC_ASSERT(sizeof(Plugin) == 1, "must fail");\n' >"$work/bad.c"
for std in c89 c11; do
  if "$cc" -std=$std -I"$inc" -c "$work/bad.c" -o "$work/bad.o" 2>/dev/null; then
    echo "FAILED: a false SNX_STATIC_ASSERT compiled as $std"; failed=1
  fi
done
[ $failed -eq 0 ] && echo "headers compile as C89, C99, C11, C17, C++98, C++11, C++20"
exit $failed
