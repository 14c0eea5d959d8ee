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
for header in plugin.h snx.h primitives.h; do
  case $header in
    plugin.h) use='(int)sizeof(Plugin)' ;;
    snx.h) use='SNX_VERSION + (int)sizeof(BufferCallback)' ;;
    primitives.h) use='(int)ISFPU()' ;;
  esac
  printf '#include "%s"\n#include "%s"\nint snx_header_user(void) { return %s; }\n' \
    "$header" "$header" "$use" >"$work/use.c"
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
# snx.h declares only SNX_ names and BufferCallback: a program may use every
# name of the other two headers (functions, types, macros) for its own.
names=$(sed -nE 's/^(SNX_API|PLUG_API)[^(]*[ *]([A-Za-z_][A-Za-z0-9_]*)\(.*/\2/p; s/^typedef [^(]*\(\*([A-Za-z_][A-Za-z0-9_]*)\).*/\1/p; s/^typedef struct [A-Za-z_]+ ([A-Za-z_]+);.*/\1/p' \
  "$inc/plugin.h" "$inc/primitives.h" | sort -u)
macros=$(sed -nE 's/^# *define ([A-Za-z_][A-Za-z0-9_]*).*/\1/p' "$inc/plugin.h" "$inc/primitives.h" | sort -u)
if [ "$(wc -w <<<"$names")" -lt 40 ]; then
  echo "FAILED: found only $(wc -w <<<"$names") names in plugin.h and primitives.h"; failed=1
fi
{
  echo '#include "snx.h"'
  for m in $macros; do printf '#ifdef %s\n#error snx.h defines %s\n#endif\n' "$m" "$m"; done
  echo "enum { $(tr '\n' ' ' <<<"$names" | sed -E 's/ +$//; s/ /, /g') };"
} >"$work/own.c"
for std in c89 c11; do
  if ! "$cc" -std=$std -Wall -Wextra -pedantic -Werror -I"$inc" -c "$work/own.c" -o "$work/own.o"; then
    echo "FAILED: snx.h declares a name of plugin.h or primitives.h ($std)"; failed=1
  fi
done
# And what snx.h (with snx_export.h) declares itself: SNX_ names only, and
# the callback type BufferCallback.
own=$(sed -nE 's/^SNX_API[^(]*[ *]([A-Za-z_][A-Za-z0-9_]*)\(.*/\1/p; s/^typedef [^(]*\(\*([A-Za-z_][A-Za-z0-9_]*)\).*/\1/p; s/^typedef .* ([A-Za-z_][A-Za-z0-9_]*);.*/\1/p; s/^# *define ([A-Za-z_][A-Za-z0-9_]*).*/\1/p' \
  "$inc/snx.h" "$inc/snx_export.h" | sort -u)
strangers=$(grep -vE '^(SNX_[A-Za-z0-9_]*|BufferCallback)$' <<<"$own" || true)
if [ "$(wc -w <<<"$own")" -lt 80 ] || [ -n "$strangers" ]; then
  echo "FAILED: snx.h declares names other than SNX_ ones: ${strangers:-(found only $(wc -w <<<"$own") names)}"; failed=1
fi
[ $failed -eq 0 ] && echo "headers compile as C89, C99, C11, C17, C++98, C++11, C++20"
exit $failed
