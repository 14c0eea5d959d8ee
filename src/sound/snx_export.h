/* SPDX-License-Identifier: Zlib */
/* Export and linkage macros shared by the sound engine's public headers. */
#ifndef SNX_EXPORT_H
#define SNX_EXPORT_H

/* The library is built with hidden visibility; only what carries SNX_API is
 * exported from libsnx.so. */
#if defined(_WIN32)
#  if defined(SNX_BUILDING)
#    define SNX_API __declspec(dllexport)
#  else
#    define SNX_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define SNX_API __attribute__((visibility("default")))
#else
#  define SNX_API
#endif

#ifdef __cplusplus
#  define SNX_BEGIN_DECLS extern "C" {
#  define SNX_END_DECLS }
#else
#  define SNX_BEGIN_DECLS
#  define SNX_END_DECLS
#endif

#endif
