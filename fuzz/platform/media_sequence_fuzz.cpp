// SPDX-License-Identifier: Zlib
// The music commands in any order: open, play and close of good, broken and
// missing pieces under names and aliases, raw command strings, and shut-downs,
// on the silent "null" synthesizer back end. Every result is checked against
// a plain model of the open devices; each input ends with all closed.
//
// The synthesizer stays up across inputs; one that shuts it down (at most
// once an input) starts it again on the next open. A restart costs about a
// millisecond: the synthesizer loads a tiny SoundFont, with one
// sample-loading thread, and the pieces are written to a folder in memory.
//
// Leaks are checked at exit, not after each input (see LLVMFuzzerInitialize).
//
// Input: a sequence of steps, each an opcode byte and its operands.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mci_command.h"
#include "platform/media_control.h"
#include "tiny_soundfont.h"

namespace {

struct Open {
    std::string path, alias;
};
std::vector<Open> model;  // in opening order, as the layer searches them

// The layer's own lookup: by alias first, then by path.
int find(const std::string& name) {
    for (size_t i = 0; i < model.size(); ++i)
        if (model[i].alias == name) return static_cast<int>(i);
    for (size_t i = 0; i < model.size(); ++i)
        if (model[i].path == name) return static_cast<int>(i);
    return -1;
}

const std::string& folder() {
    static const std::string dir = [] {
        // In memory where possible: on a disk, rewriting input.mid for an
        // input can wait for the disk.
        char pattern[] = "/dev/shm/sky_mci_fuzz_XXXXXX";
        char fallback[] = "/tmp/sky_mci_fuzz_XXXXXX";
        const char* made = std::filesystem::is_directory("/dev/shm") ? ::mkdtemp(pattern) : nullptr;
        if (!made) made = ::mkdtemp(fallback);
        if (!made) std::abort();
        static std::string keep = made;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(keep, ec);
        });
        return keep;
    }();
    return dir;
}

// A one-track piece of a second and a half: one note on, one off.
const uint8_t kPiece[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 13,
                          0,   0x90, 60, 100, 0x82, 0x40, 0x80, 60, 0, 0, 0xFF, 0x2F, 0};

std::string write_file(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = folder() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path;
}

void setup() {
    static const bool done = [] {
        // Silent and device-free, wherever the fuzzer runs.
        ::setenv("SKY_MIDI_DRIVER", "null", 1);
        const tinysf::Bytes font = tinysf::soundfont();
        ::setenv("SKY_SOUNDFONT", write_file("tiny.sf2", font.data(), font.size()).c_str(), 1);
        write_file("good.mid", kPiece, sizeof kPiece);
        return true;
    }();
    (void)done;
}

struct Reader {
    const uint8_t* data;
    size_t size, at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    std::string bytes(size_t n) {
        n = std::min(n, size - at);
        std::string s(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return s;
    }
};

// A device name: one of a few aliases, the good piece's path, the written
// piece's path, a missing file or the folder itself.
std::string name(uint8_t pick) {
    switch (pick % 8) {
        case 0: return "a";
        case 1: return "b";
        case 2: return "Music";
        case 3: return folder() + "/good.mid";
        case 4: return folder() + "/input.mid";
        case 5: return folder() + "/missing.mid";
        case 6: return folder();
        default: return "a b";
    }
}

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

// Runs one command and checks its result against the model, then brings the
// model up to date.
void run(const std::string& command) {
    const uint32_t result = mciSendStringA(command.c_str(), nullptr, 0, nullptr);
    MciCommand cmd;
    const MciError parsed = parse_mci_command(command, &cmd);
    if (parsed != MCI_OK) {
        if (result != parsed) std::abort();
        return;
    }
    // The synthesizer may be unable to start in a given environment; then
    // nothing opens, and the model stays as it is.
    if (result == MCI_ERR_NO_SOUNDFONT || result == MCI_ERR_NO_DEVICE) {
        if (cmd.verb == MciVerb::close) std::abort();
        return;
    }
    switch (cmd.verb) {
        case MciVerb::open: {
            const std::string alias = cmd.alias.empty() ? cmd.device : cmd.alias;
            const bool taken = find(alias) >= 0 || (alias != cmd.device && find(cmd.device) >= 0);
            if (taken != (result == MCI_ERR_ALIAS_IN_USE)) std::abort();
            if (result == MCI_OK) {
                model.push_back({cmd.device, alias});
            } else if (result != MCI_ERR_ALIAS_IN_USE && result != MCI_ERR_FILE_NOT_FOUND && result != MCI_ERR_BAD_FILE) {
                std::abort();
            }
            break;
        }
        case MciVerb::play: {
            const int i = find(cmd.device);
            if ((i < 0) != (result == MCI_ERR_NOT_OPEN)) std::abort();
            if (i >= 0 && result != MCI_OK && result != MCI_ERR_OUT_OF_RANGE) std::abort();
            break;
        }
        case MciVerb::close: {
            const int i = find(cmd.device);
            if (i < 0 ? result != MCI_ERR_NOT_OPEN : result != MCI_OK) std::abort();
            if (i >= 0) model.erase(model.begin() + i);
            break;
        }
    }
    // Every device the model holds is open, under its alias.
    for (const Open& o : model)
        if (mci_device_state(o.alias) == MciDeviceState::not_open) std::abort();
}

}  // namespace

// The synthesizer's threads (FluidSynth's, on GLib) run on through the leak
// check libFuzzer makes after an input, loading or tearing down a SoundFont,
// and blocks they hold at that moment can look unreferenced. The OpenMP
// runtime FluidSynth loads samples with keeps a block per thread that ever
// loaded one, also after the thread has ended. Those libraries' blocks are
// theirs to free; the media-control tests check at exit, with every thread
// stopped, that nothing of ours leaks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libglib-2.0.so\nleak:libfluidsynth.so\nleak:libgomp.so\n";
}

// FluidSynth loads a SoundFont's samples in parallel with OpenMP, whose
// runtime reads its thread count once, when the process starts: every
// synthesizer start would otherwise raise a team of threads, one per
// processor, tens of milliseconds on a busy machine. So the fuzzer starts
// itself again with one thread, before the first input.
//
// It also asks libFuzzer for no leak check after each input (unless the
// command line says otherwise). libFuzzer counts the blocks made and freed
// during an input on every thread, and after an input with more made than
// freed it runs the input again and then a full leak scan. Here the
// synthesizer's worker frees the last players of an input just after it, and
// every input that restarts the synthesizer (about one in five) ends with some
// twenty blocks more: the new worker thread's in GLib, FluidSynth and the
// OpenMP runtime, which are suppressed above. So nearly every scan could only
// find those, and took most of the first minute of a run, after which
// libFuzzer gives the per-input check up by itself ("disabled leak detection
// after every mutation"). The leak check at exit runs as before, with every
// thread stopped, and fails the run on any block of ours that was lost, with
// the stack that made it; what it does not name is the input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (!std::getenv("OMP_NUM_THREADS")) {
        ::setenv("OMP_NUM_THREADS", "1", 1);
        std::vector<char*> args(*argv, *argv + *argc);
        bool leaks_named = false;
        for (const char* a : args) leaks_named = leaks_named || std::string(a).rfind("-detect_leaks=", 0) == 0;
        static char no_leak_check[] = "-detect_leaks=0";
        if (!leaks_named) args.push_back(no_leak_check);
        args.push_back(nullptr);
        ::execv("/proc/self/exe", args.data());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup();
    Reader in{data, size};
    // One shut-down an input: each costs a synthesizer start on the next open.
    bool shut_down = false;
    for (int steps = 0; in.more() && steps < 64; ++steps) {
        const uint8_t op = in.byte();
        switch (op % 8) {
            case 0: {  // open a piece, maybe with a type and an alias
                const uint8_t how = in.byte();
                std::string c = "open " + in_quotes(name(how));
                if (how & 0x08) c += (how & 0x10) ? " type sequencer" : " type mpegvideo";
                if (how & 0x20) c += " alias " + in_quotes(name(how >> 6));  // a, b, Music or the good path
                run(c);
                break;
            }
            case 1: {  // write the piece under input.mid from the next bytes
                const size_t n = in.byte();
                const std::string bytes = in.bytes(n);
                write_file("input.mid", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
                break;
            }
            case 2: {  // play, maybe from a position
                const uint8_t how = in.byte();
                std::string c = "play " + in_quotes(name(how));
                if (how & 0x08) c += " from " + std::to_string((in.byte() << 8 | in.byte()) * 10);
                run(c);
                break;
            }
            case 3:
                run("close " + in_quotes(name(in.byte())));
                break;
            case 4: {  // a raw command string
                const size_t n = in.byte();
                std::string text = in.bytes(n);
                if (text.find('\0') != std::string::npos) text.resize(text.find('\0'));
                run(text);
                break;
            }
            case 5:  // the state query on any name
                (void)mci_device_state(name(in.byte()));
                break;
            case 6:  // play one while another plays
                run("play " + in_quotes(name(in.byte())) + " from 0");
                break;
            default:
                if (op == 0xFF && !shut_down) {  // stop everything, the synthesizer included
                    mci_shutdown();
                    model.clear();
                    shut_down = true;
                }
                break;
        }
    }
    // Leave nothing open for the next input.
    while (!model.empty()) run("close " + in_quotes(model.front().alias));
    return 0;
}
