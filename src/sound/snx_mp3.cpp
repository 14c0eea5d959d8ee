// SPDX-License-Identifier: Zlib
// SNX_LOAD_MP3FILE: MP3 -> temporary WAV file -> SNX_LOAD_WAVFILE, which does
// the conversion to the device format.
#include "snx_mp3.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <mad.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "primitives.h"
#include "snx.h"
#include "snx_file_io.h"
#include "snx_last_error.h"
#include "snx_wav_reader.h"
#include "snx_waves.h"
#include "snx_mp3_frames.h"

namespace {

constexpr int32_t kPcmBufferBytes = 18432;  // four times the largest frame (1152 stereo frames)

// Where the decoded WAV goes: a file, or a block in memory that grows as
// frames arrive (realloc: a large block moves by remapping, not copying).
struct WavSink {
    std::FILE* file = nullptr;
    uint8_t* bytes = nullptr;
    size_t size = 0, capacity = 0;
    int error = 0;  // errno of the first failed file write

    bool failed() {
        if (!error) error = errno ? errno : EIO;
        return false;
    }
    bool reserve(size_t n) {
        if (n <= capacity - size) return true;
        size_t grown = std::max<size_t>(capacity * 2, 1 << 16);
        while (grown - size < n) grown *= 2;
        auto* more = static_cast<uint8_t*>(std::realloc(bytes, grown));
        if (!more) return false;
        bytes = more;
        capacity = grown;
        return true;
    }
    bool put(const void* data, size_t n) {
        if (file) return std::fwrite(data, 1, n, file) == n || failed();
        if (!reserve(n)) return false;
        std::memcpy(bytes + size, data, n);
        size += n;
        return true;
    }
    // Where the next `n` bytes are to be made: in memory right at the end,
    // so that a frame is converted in place; for a file in `scratch`. Null
    // when out of memory.
    uint8_t* room(size_t n, uint8_t* scratch) {
        if (file) return scratch;
        return reserve(n) ? bytes + size : nullptr;
    }
    // The `n` bytes made at `at` (given by room) are written.
    bool commit(const uint8_t* at, size_t n) {
        if (file) return std::fwrite(at, 1, n, file) == n || failed();
        size += n;
        return true;
    }
    // The header again, in the first bytes.
    bool rewrite_header(const uint8_t header[SNX_WAV_HEADER_BYTES]) {
        if (file)
            return (std::fseek(file, 0, SEEK_SET) == 0 &&
                    std::fwrite(header, 1, SNX_WAV_HEADER_BYTES, file) == size_t{SNX_WAV_HEADER_BYTES} &&
                    std::fflush(file) == 0) ||
                   failed();
        if (size < size_t{SNX_WAV_HEADER_BYTES} && !put(header + size, SNX_WAV_HEADER_BYTES - size)) return false;
        std::memcpy(bytes, header, SNX_WAV_HEADER_BYTES);
        return true;
    }
};

struct DecodeContext {
    WavSink* wav;
    int32_t channels;         // decoded: 1 or 2
    int32_t device_channels;  // of the wave the load converts to
    int32_t device_rate;      // 0: no conversion follows
    int32_t rate;             // of the first frame with samples; 0 before it
    uint64_t data_bytes;
    bool write_failed;
    bool too_large;  // stopped before the output passed the limit
    uint8_t* pcm_buffer;
};

mad_flow on_output(void* data, const mad_header*, mad_pcm* pcm) {
    auto* c = static_cast<DecodeContext*>(data);
    const int32_t n = pcm->length;
    if (n < 1) return MAD_FLOW_CONTINUE;
    if (c->data_bytes == 0) {
        // The first frame with samples fixes the rate for the whole file.
        c->rate = static_cast<int32_t>(pcm->samplerate);
        uint8_t header[SNX_WAV_HEADER_BYTES];
        snx_wav_header(header, c->channels, c->rate, 0);
        if (!c->wav->put(header, sizeof header)) c->write_failed = true;
    }
    const uint32_t bytes = static_cast<uint32_t>(n) * 2u * static_cast<uint32_t>(c->channels);
    // Stop before the frame that would make the converted wave too large
    // (the load would refuse it after the whole decode), and in any case
    // before the WAV header's 32-bit sizes would wrap.
    const uint64_t total = c->data_bytes + bytes;
    bool fits = total <= uint64_t{UINT32_MAX} - 36u;
    if (!fits) snx_error("decoded wave of more than 4 GiB");
    if (fits && c->device_rate > 0)
        fits = snx_converted_size_fits(static_cast<int64_t>(total / (2u * static_cast<uint32_t>(c->channels))), c->rate,
                                       c->device_rate, 16, c->device_channels);
    if (!fits) {
        c->too_large = true;
        return MAD_FLOW_BREAK;
    }
    uint8_t* out = c->wav->room(bytes, c->pcm_buffer);
    if (!out) return MAD_FLOW_BREAK;
    if (c->channels == 1) {
        if (pcm->channels >= 2)
            SCALEMP3FRAME_21_16(out, pcm->samples[0], pcm->samples[1], n);
        else
            SCALEMP3FRAME_11_16(out, pcm->samples[0], n);
    } else {
        if (pcm->channels >= 2)
            SCALEMP3FRAME_22_16(out, pcm->samples[0], pcm->samples[1], n);
        else
            SCALEMP3FRAME_12_16(out, pcm->samples[0], n);
    }
    if (!c->wav->commit(out, bytes)) c->write_failed = true;
    c->data_bytes += bytes;
    return c->write_failed ? MAD_FLOW_BREAK : MAD_FLOW_CONTINUE;
}

// Opens `filename` for reading as it decodes; null when it cannot be read
// or is empty, *why then says which.
std::FILE* open_mp3_file(const char* filename, size_t* size, const char** why) {
    std::FILE* f = snx_open_regular(filename, "rb", why);
    if (!f) return nullptr;
    struct stat st{};
    if (::fstat(::fileno(f), &st) != 0 || st.st_size <= 0) {
        *why = "cannot be read, or empty";
        std::fclose(f);
        return nullptr;
    }
    *size = static_cast<size_t>(st.st_size);
    return f;
}

// Opens the temporary WAV file for writing. An automatic name is created
// exclusively after a stale file of that name was removed, so a link planted
// under it is never followed; a name the caller gave is used as given, when
// it is a regular file or none (never a FIFO, a device or a folder).
std::FILE* open_wav(const std::string& name, bool automatic, const char** why) {
    if (!automatic) return snx_open_regular(name.c_str(), "wb", why);
    ::unlink(name.c_str());
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!f) *why = std::strerror(errno);
    if (!f && fd >= 0) ::close(fd);
    return f;
}

}  // namespace

namespace {

int32_t decode_mp3(SnxInput* input, WavSink* wav, int32_t channels, int32_t device_rate) {
    DecodeContext c{};
    c.wav = wav;
    c.channels = channels == 1 ? 1 : 2;
    c.device_channels = channels;
    c.device_rate = device_rate;
    c.pcm_buffer = static_cast<uint8_t*>(std::malloc(kPcmBufferBytes));
    if (!c.pcm_buffer) return -1;

    // Every frame libmad decodes, until the input ends (0) or it gives up or
    // the output stops it (-1).
    SnxMp3Frames frames;
    snx_mp3_frames_init(&frames, input);
    int32_t result = 0;
    for (;;) {
        const int next = snx_mp3_frames_next(&frames);
        if (next <= 0) {
            result = next;
            break;
        }
        if (on_output(&c, &frames.frame.header, &frames.synth.pcm) != MAD_FLOW_CONTINUE) {
            result = -1;
            break;
        }
    }
    snx_mp3_frames_finish(&frames);
    std::free(c.pcm_buffer);

    // The header again, now with the final sizes (all zero without a frame).
    uint8_t header[SNX_WAV_HEADER_BYTES] = {};
    if (c.data_bytes > 0) snx_wav_header(header, c.channels, c.rate, static_cast<uint32_t>(c.data_bytes));
    if (c.too_large) {
        errno = 0;
        return -2;
    }
    if (!wav->rewrite_header(header)) c.write_failed = true;
    // errno tells a failed write (its own error) from a broken stream (0).
    errno = c.write_failed ? (wav->error ? wav->error : ENOMEM) : 0;
    return c.write_failed ? -1 : result;
}

}  // namespace

int32_t snx_decode_mp3(const uint8_t* data, int32_t size, std::FILE* wav_file, int32_t channels, int32_t device_rate) {
    WavSink sink;
    sink.file = wav_file;
    SnxInput input;
    input.bytes = data;
    input.size = static_cast<size_t>(std::max(size, 0));
    return decode_mp3(&input, &sink, channels, device_rate);
}

int32_t snx_decode_mp3_memory(const uint8_t* data, int32_t size, int32_t channels, uint8_t** wav, size_t* wav_bytes,
                              int32_t device_rate) {
    WavSink sink;
    SnxInput input;
    input.bytes = data;
    input.size = static_cast<size_t>(std::max(size, 0));
    const int32_t result = decode_mp3(&input, &sink, channels, device_rate);
    *wav = sink.bytes;
    *wav_bytes = sink.size;
    return result;
}

int32_t SNX_LOAD_MP3FILE(const char* filename, int32_t* wave, const char* wav_name) {
    snx_error_clear();
    if (!wave) return snx_error("SNX_LOAD_MP3FILE: wave is NULL");
    *wave = -1;
    int32_t rate = 0, channels = 0;
    if (!snx_device_format(&rate, &channels)) return snx_error_uninitialised();
    if (!filename) return snx_error("SNX_LOAD_MP3FILE: no file name");

    const char* why = "";
    SnxInput mp3;
    mp3.file = open_mp3_file(filename, &mp3.size, &why);
    if (!mp3.file) return snx_error("%s: %s", snx_shown_path(filename).c_str(), why);

    const int32_t counter = snx_next_temp_counter();
    const bool automatic = !wav_name || !*wav_name;
    // Automatic names live in a private folder, never in the current one,
    // where they could clash with a user's own file or meet a read-only folder.
    std::string name;
    if (automatic) {
        const std::string folder = snx_make_temp_folder();
        if (folder.empty()) {
            std::fclose(mp3.file);
            return snx_error("no temporary folder for the decoded WAV");
        }
        name = folder + "/tmpfile" + std::to_string(counter) + ".wav";
    } else {
        name = wav_name;
    }
    std::FILE* wav = open_wav(name, automatic, &why);
    if (!wav) {
        std::fclose(mp3.file);
        return snx_error("cannot create the temporary WAV %s: %s", snx_shown_path(name).c_str(), why);
    }
    // Frames arrive 4608 bytes at a time: write them out in larger blocks
    // (given a null buffer, glibc keeps its own of the file's block size).
    std::vector<char> write_buffer(1 << 16);
    std::setvbuf(wav, write_buffer.data(), _IOFBF, write_buffer.size());
    int32_t result = 0;
    bool closed = false;
    int write_error = 0;
    {
        // A file-size limit fails the write (EFBIG), not the process.
        const SnxFileSizeGuard fails_not_kills;
        WavSink sink;
        sink.file = wav;
        result = decode_mp3(&mp3, &sink, channels, rate);
        if (result != 0) write_error = errno;
        closed = std::fclose(wav) == 0;
        if (!closed && !write_error) write_error = errno;
    }
    std::fclose(mp3.file);

    if (result == -2) {
        // Refused before the whole decode: the limit's text, the file removed.
        const std::string limit = snx_last_error();
        ::unlink(name.c_str());
        return snx_error("%s: %s", snx_shown_path(filename).c_str(), limit.c_str());
    }

    // Only a file in the private folder is safe to map: one the caller
    // named may be cut short by another process while it is read, which
    // would kill this one with SIGBUS.
    snx_wav_own_file = automatic;
    const int32_t loaded = result == 0 && closed && SNX_LOAD_WAVFILE(name.c_str(), wave) == 1;
    snx_wav_own_file = false;
    ::unlink(name.c_str());
    if (!loaded) {
        *wave = -1;
        if (result != 0 || !closed)
            snx_error("%s: writing the decoded WAV %s failed%s%s", snx_shown_path(filename).c_str(),
                      snx_shown_path(name).c_str(), write_error ? ": " : "", write_error ? std::strerror(write_error) : "");
        else
            snx_error("%s: no MP3 audio found", snx_shown_path(filename).c_str());
    }
    return loaded;
}
