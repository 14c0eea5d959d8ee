// SPDX-License-Identifier: Zlib
// Command strings and MIDI files from the outside world: the first byte picks
// which parser gets the rest. Neither may crash, hang or read out of bounds,
// and what they accept must hold together.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/mci_command.h"
#include "platform/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t* body = data + 1;
    const size_t n = size - 1;
    if (data[0] & 1) {
        MidiInfo info;
        if (!parse_midi(body, n, &info)) return 0;
        if (info.tempo.empty() || info.tempo.front().tick != 0) std::abort();
        const double length = midi_length_seconds(info);
        if (!(length >= 0.0) || !std::isfinite(length)) std::abort();
        // A position turned into a tick never lies past the piece's end.
        if (midi_seconds_to_tick(info, length) > info.end_tick + 1u) std::abort();
    } else {
        MciCommand cmd;
        const std::string_view text(reinterpret_cast<const char*>(body), n);
        if (parse_mci_command(text, &cmd) != MCI_OK) return 0;
        if (cmd.device.empty() || cmd.device.find('"') != std::string::npos) std::abort();
        if (cmd.alias.find('"') != std::string::npos) std::abort();
    }
    return 0;
}
