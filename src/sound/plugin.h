/* SPDX-License-Identifier: Zlib */
/* Output plug-in interface.
 *
 * An output plug-in is a shared library that owns an audio device and the
 * thread feeding it. The engine loads it, fills a Plugin record with its
 * request and calls the six entry points below; the plug-in calls the
 * engine's fill routine (the record's `fill`) once per device buffer.
 *
 * A plug-in is code: loading it runs its constructors in the program's
 * process, with the program's rights. Load only plug-ins you trust. Before
 * the system loader sees a file, the engine checks that it is an ELF shared
 * library for this machine whose segments lie inside the file and whose
 * dynamic section and tables lie inside its segments; that catches damaged
 * and truncated files, which would otherwise crash the program inside the
 * loader. It does not and cannot make a hostile plug-in safe.
 *
 * The record's layout is a binary contract with separately built plug-ins:
 * every numeric field is a signed 32-bit integer, every address field is
 * pointer-sized. On a 32-bit build the record is 212 bytes, on x86-64 it is
 * 248 bytes; the static assertions at the end pin both layouts.
 */
#ifndef SNX_PLUGIN_H
#define SNX_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#include "snx_export.h"

SNX_BEGIN_DECLS

typedef struct Plugin Plugin;

/* Entry point types. All are called from the thread making the API call
 * (one at a time) except PlugFillFn, which the plug-in calls on its own
 * thread. */
typedef const char* (*PlugErrorFn)(void);
typedef int32_t (*PlugIsAnyFn)(Plugin* scratch);
typedef int32_t (*PlugInitFn)(Plugin* record);
typedef int32_t (*PlugStartFn)(void);
typedef int32_t (*PlugStopFn)(void);
typedef int32_t (*PlugExitFn)(void);
typedef void (*PlugFillFn)(Plugin* record);
/* The optional entry points (our extension); see their blocks below. */
typedef int32_t (*PlugDeviceFn)(int32_t index, char* name, int32_t size);
typedef const char* (*PlugNoticeFn)(void);

struct Plugin {
    void* lib;                /* host: loaded library handle, NULL when not loaded */
    PlugErrorFn plug_error;   /* host: address of PLUG_ERROR */
    PlugIsAnyFn plug_isany;   /* host: address of PLUG_ISANY */
    PlugInitFn plug_init;     /* host: address of PLUG_INIT */
    PlugStartFn plug_start;   /* host: address of PLUG_START */
    PlugStopFn plug_stop;     /* host: address of PLUG_STOP */
    PlugExitFn plug_exit;     /* host: address of PLUG_EXIT */
    uint8_t reserved0[8];     /* free for the plug-in */
    PlugFillFn fill;          /* host: the engine's fill routine, set before every PLUG_INIT */
    char name[64];            /* plug-in: zero-terminated plug-in name */
    char device[64];          /* plug-in: zero-terminated name of the opened device */
    int32_t framesize;        /* plug-in: bytes per sample frame, never 0 once opened */
    int32_t frames;           /* request, plug-in may change: frames per device buffer */
    int32_t buffers;          /* request, plug-in may change: device buffers cycled */
    int32_t buffersize;       /* plug-in: bytes per device buffer and per fill call */
    void* buffer;             /* plug-in: device buffer the current fill call writes */
    int32_t reserved1;        /* free for the plug-in */
    int32_t rate;             /* request, plug-in may change: frames per second */
    int32_t bits;             /* host: bits per sample, always 16 */
    int32_t channels;         /* request, plug-in may change: 1 mono, 2 interleaved stereo */
    int32_t issigned;         /* plug-in: 1 when the device takes signed samples */
    int32_t deviceindex;      /* host: device number given to SNX_INIT, -1 = default */
};

/* Entry points a plug-in exports (undecorated C names). The engine tries
 * the plain name first, then the name followed by "@0", "@4", ... "@252".
 * The engine calls them from the thread of the API call that needs them,
 * one at a time. */
#if defined(__GNUC__)
#  define PLUG_API __attribute__((visibility("default")))
#else
#  define PLUG_API
#endif

#ifndef SNX_NO_PLUG_DECLS
/* PLUG_ISANY: whether at least one usable output device exists.
 * scratch: a zeroed record the plug-in may write into (its name, say); the
 * host copies it into its list.
 * Returns: 1 when a device exists; anything else and the plug-in is not
 * kept (PLUG_ERROR may say why).
 * Thread: the thread of the API call, one call at a time. */
PLUG_API int32_t PLUG_ISANY(Plugin* scratch);

/* PLUG_INIT: opens the device for the request in `record`: rate (Hz),
 * channels (1 or 2), buffers, frames (per buffer), bits (16), deviceindex
 * (-1 = default). The plug-in keeps the address: the record stays valid
 * until PLUG_EXIT.
 * Returns: 1 = opened, and the record then describes the device as opened:
 * name, device, framesize, frames, buffers, buffersize, rate, channels,
 * issigned. buffersize must be a whole number of frames (4 bytes stereo, 2
 * mono), at least 4 bytes and at most 64 MiB; the engine closes a device
 * opened otherwise (PLUG_EXIT) and tries the next plug-in.
 * 0 = refused (PLUG_ERROR says why).
 * Thread: the thread of the API call, one call at a time. */
PLUG_API int32_t PLUG_INIT(Plugin* record);

/* PLUG_START: starts calling record->fill from the plug-in's own thread,
 * one call at a time, with `buffer` and `buffersize` set.
 * Returns: 1 = started.
 * Thread: the thread of the API call, one call at a time. */
PLUG_API int32_t PLUG_START(void);

/* PLUG_STOP: stops the fill calls.
 * Returns: 1 = stopped, and no fill call is running or follows until the
 * next PLUG_START.
 * Thread: the thread of the API call, one call at a time. */
PLUG_API int32_t PLUG_STOP(void);

/* PLUG_EXIT: closes the device. The result is ignored.
 * Thread: the thread of the API call, one call at a time. */
PLUG_API int32_t PLUG_EXIT(void);

/* PLUG_ERROR: the plug-in's last error as a zero-terminated text, owned by
 * the plug-in and valid until its next call; the engine copies it.
 * Thread: the thread of the API call, one call at a time. */
PLUG_API const char* PLUG_ERROR(void);

/* Optional entry points (our extension). A plug-in may leave them out; the
 * engine looks them up once, when it loads the library, and does without.
 *
 * PLUG_DEVICE: the plug-in's output devices, for SNX_GET_DEVICECOUNT and
 * SNX_GET_DEVICENAME. index: 0 ... count - 1, the number PLUG_INIT gets as
 * `deviceindex`. name, size: when index is in range, name and size > 0,
 * the device's name is written there, cut to size - 1 bytes and
 * zero-terminated; otherwise nothing is written.
 * Returns: the number of devices (>= 1 when any can be opened; a plug-in
 * that cannot list them answers 1, the default).
 * Without it the engine offers one device, the default.
 * Thread: the thread of the API call, one call at a time, also before
 * PLUG_INIT and while the device plays.
 *
 * PLUG_NOTICE: a one-line event the program should hear of, such as a lost
 * device that was opened again, handed over once: a text owned by the
 * plug-in, valid until the next PLUG_NOTICE on the same thread; NULL when
 * there is none. The engine shows it in SNX_GET_LASTERROR.
 * Thread: any, also the fill call's; it must not block. */
PLUG_API int32_t PLUG_DEVICE(int32_t index, char* name, int32_t size);
PLUG_API const char* PLUG_NOTICE(void);
#endif

SNX_END_DECLS

/* Compile-time checks in every language level the header supports: the
 * keyword where there is one, else an array type whose size turns negative. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#  define SNX_STATIC_ASSERT(cond, text) static_assert(cond, text)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#  define SNX_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#else
#  define SNX_ASSERT_JOIN2(a, b) a##b
#  define SNX_ASSERT_JOIN(a, b) SNX_ASSERT_JOIN2(a, b)
#  define SNX_STATIC_ASSERT(cond, text) \
    typedef char SNX_ASSERT_JOIN(snx_static_assert_, __LINE__)[(cond) ? 1 : -1]
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
SNX_STATIC_ASSERT(sizeof(Plugin) == 212, "Plugin record must be 212 bytes on 32-bit");
SNX_STATIC_ASSERT(offsetof(Plugin, fill) == 36, "Plugin.fill");
SNX_STATIC_ASSERT(offsetof(Plugin, name) == 40, "Plugin.name");
SNX_STATIC_ASSERT(offsetof(Plugin, device) == 104, "Plugin.device");
SNX_STATIC_ASSERT(offsetof(Plugin, framesize) == 168, "Plugin.framesize");
SNX_STATIC_ASSERT(offsetof(Plugin, buffersize) == 180, "Plugin.buffersize");
SNX_STATIC_ASSERT(offsetof(Plugin, buffer) == 184, "Plugin.buffer");
SNX_STATIC_ASSERT(offsetof(Plugin, rate) == 192, "Plugin.rate");
SNX_STATIC_ASSERT(offsetof(Plugin, channels) == 200, "Plugin.channels");
SNX_STATIC_ASSERT(offsetof(Plugin, deviceindex) == 208, "Plugin.deviceindex");
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
SNX_STATIC_ASSERT(sizeof(Plugin) == 248, "Plugin record must be 248 bytes on 64-bit");
SNX_STATIC_ASSERT(offsetof(Plugin, fill) == 64, "Plugin.fill");
SNX_STATIC_ASSERT(offsetof(Plugin, name) == 72, "Plugin.name");
SNX_STATIC_ASSERT(offsetof(Plugin, device) == 136, "Plugin.device");
SNX_STATIC_ASSERT(offsetof(Plugin, framesize) == 200, "Plugin.framesize");
SNX_STATIC_ASSERT(offsetof(Plugin, buffersize) == 212, "Plugin.buffersize");
SNX_STATIC_ASSERT(offsetof(Plugin, buffer) == 216, "Plugin.buffer");
SNX_STATIC_ASSERT(offsetof(Plugin, rate) == 228, "Plugin.rate");
SNX_STATIC_ASSERT(offsetof(Plugin, channels) == 236, "Plugin.channels");
SNX_STATIC_ASSERT(offsetof(Plugin, deviceindex) == 244, "Plugin.deviceindex");
#endif

#endif
