// SPDX-License-Identifier: Zlib
// The smallest SoundFont 2 file the synthesizer loads and plays: one preset
// (bank 0, program 0) with one instrument on one 64-sample looped wave. A
// fuzzer that starts and stops the synthesizer many times a second loads it
// in microseconds where a General MIDI SoundFont takes tens of milliseconds.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tinysf {

using Bytes = std::vector<uint8_t>;

inline void le(Bytes& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// A 20-byte name field, zero-padded.
inline void name(Bytes& b, const char* s) {
    char field[20] = {};
    std::strncpy(field, s, sizeof field - 1);
    b.insert(b.end(), field, field + sizeof field);
}
inline Bytes chunk(const char* id, const Bytes& body) {
    Bytes b(id, id + 4);
    le(b, static_cast<uint32_t>(body.size()), 4);
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() % 2) b.push_back(0);
    return b;
}
inline Bytes list(const char* type, const std::vector<Bytes>& parts) {
    Bytes body(type, type + 4);
    for (const Bytes& p : parts) body.insert(body.end(), p.begin(), p.end());
    return chunk("LIST", body);
}

inline Bytes soundfont() {
    Bytes version;  // 2.01
    le(version, 2, 2);
    le(version, 1, 2);
    const std::string engine("EMU8000\0", 8), title("tiny\0\0", 6);
    // A sawtooth of 64 samples, then the 46 zero samples each wave ends with.
    Bytes samples;
    for (int i = 0; i < 64 + 46; ++i)
        le(samples, i < 64 ? static_cast<uint16_t>(static_cast<int16_t>((i % 16 - 8) * 2000)) : 0, 2);
    // Every list ends with a terminal record; bag indices point one past.
    Bytes presets;
    for (const auto& [label, bag] : {std::pair<const char*, uint32_t>{"tiny", 0}, {"EOP", 1}}) {
        name(presets, label);
        le(presets, 0, 2);  // program
        le(presets, 0, 2);  // bank
        le(presets, bag, 2);
        for (int i = 0; i < 3; ++i) le(presets, 0, 4);  // library, genre, morphology
    }
    Bytes bags;  // one zone each, then the terminal
    le(bags, 0, 4);
    le(bags, 1, 2);
    le(bags, 0, 2);
    const Bytes modulators(10, 0);
    Bytes preset_gens;
    le(preset_gens, 41, 2);  // instrument 0
    le(preset_gens, 0, 2);
    le(preset_gens, 0, 4);
    Bytes instruments;
    name(instruments, "tiny");
    le(instruments, 0, 2);
    name(instruments, "EOI");
    le(instruments, 1, 2);
    Bytes instrument_gens;
    le(instrument_gens, 53, 2);  // sample 0
    le(instrument_gens, 0, 2);
    le(instrument_gens, 0, 4);
    Bytes headers;
    name(headers, "tiny");
    le(headers, 0, 4);      // start
    le(headers, 64, 4);     // end
    le(headers, 8, 4);      // loop start
    le(headers, 56, 4);     // loop end
    le(headers, 22050, 4);  // rate
    headers.push_back(60);  // original key
    headers.push_back(0);   // correction
    le(headers, 0, 2);      // link
    le(headers, 1, 2);      // mono
    name(headers, "EOS");
    headers.resize(headers.size() + 26, 0);

    Bytes body{'s', 'f', 'b', 'k'};
    const Bytes parts[] = {
        list("INFO", {chunk("ifil", version), chunk("isng", Bytes(engine.begin(), engine.end())),
                      chunk("INAM", Bytes(title.begin(), title.end()))}),
        list("sdta", {chunk("smpl", samples)}),
        list("pdta", {chunk("phdr", presets), chunk("pbag", bags), chunk("pmod", modulators), chunk("pgen", preset_gens),
                      chunk("inst", instruments), chunk("ibag", bags), chunk("imod", modulators),
                      chunk("igen", instrument_gens), chunk("shdr", headers)}),
    };
    for (const Bytes& p : parts) body.insert(body.end(), p.begin(), p.end());
    return chunk("RIFF", body);
}

}  // namespace tinysf
