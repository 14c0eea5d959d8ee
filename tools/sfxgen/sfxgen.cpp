// SPDX-License-Identifier: Zlib
// Synthesizes the game's seven sound effects and writes them as 16-bit mono
// WAV files (44100 Hz) into the folder given on the command line; the build
// encodes them to MP3 with lame. Everything is computed, nothing sampled: a
// few oscillators, a noise source, filters and envelopes per effect.
//
// usage: sfxgen OUTPUT_DIR
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 44100;
constexpr double PI = 3.14159265358979323846;
constexpr double TWO_PI = 2 * PI;

using Signal = std::vector<double>;

// Deterministic white noise in [-1, 1), so every build makes the same files.
struct Noise {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    double operator()() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) / static_cast<double>(1ull << 52) - 1.0;
    }
};

// A state-variable filter (Chamberlin form, run twice per sample so high
// cut-offs stay stable); gives low-, band- and high-pass at once.
struct Svf {
    double low = 0, band = 0, high = 0;
    void run(double in, double cutoff_hz, double q) {
        const double fc = std::min(cutoff_hz, RATE * 0.2);
        const double g = 2 * std::sin(PI * fc / (2.0 * RATE));
        const double damp = 1.0 / q;
        for (int k = 0; k < 2; ++k) {
            low += g * band;
            high = in - low - damp * band;
            band += g * high;
        }
    }
};

struct OnePoleLow {
    double y = 0;
    double run(double in, double cutoff_hz) {
        const double a = 1 - std::exp(-TWO_PI * cutoff_hz / RATE);
        y += a * (in - y);
        return y;
    }
};

// Rises over `attack`, holds, falls over `release` at the end of `length`.
double envelope(double t, double length, double attack, double release) {
    if (t < 0 || t >= length) return 0;
    double e = 1;
    if (t < attack) e = t / attack;
    if (t > length - release) e = std::min(e, (length - t) / release);
    return e;
}

double lerp_exp(double from, double to, double x) { return from * std::pow(to / from, x); }

double soft_clip(double v) { return std::tanh(v); }

Signal render(double seconds, const std::function<double(double)>& sample) {
    Signal s(static_cast<size_t>(seconds * RATE));
    for (size_t i = 0; i < s.size(); ++i) s[i] = sample(static_cast<double>(i) / RATE);
    return s;
}

double peak_of(const Signal& s) {
    double m = 0;
    for (double v : s) m = std::max(m, std::fabs(v));
    return m;
}

double rms_of(const Signal& s) {
    double sum = 0;
    for (double v : s) sum += v * v;
    return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

// Scales to the loudness asked for (RMS over the effect's length, dBFS), but
// never past `peak`.
void set_level(Signal& s, double rms_db, double peak) {
    const double rms = rms_of(s), m = peak_of(s);
    if (rms <= 0 || m <= 0) return;
    const double gain = std::min(std::pow(10.0, rms_db / 20.0) / rms, peak / m);
    for (double& v : s) v *= gain;
}

// A propeller drone: two slightly detuned engines whose beat and the blade
// pulse make the familiar throb, sinking a little in pitch as it passes.
Signal airplane() {
    const double len = 1.8;
    double p1 = 0, p2 = 0, blade = 0;
    OnePoleLow lp1, lp2, hiss_lp;
    Noise noise;
    return render(len, [&](double t) {
        const double bend = lerp_exp(1.0, 0.88, t / len);
        p1 += 82.0 * bend / RATE;
        p2 += 85.5 * bend / RATE;
        blade += 31.0 * bend / RATE;
        const double saw = (2 * (p1 - std::floor(p1)) - 1) + (2 * (p2 - std::floor(p2)) - 1);
        const double throb = 0.55 + 0.45 * std::pow(std::fabs(std::sin(PI * blade)), 3);
        const double body = lp2.run(lp1.run(saw, 900), 1400);
        const double hiss = 0.25 * hiss_lp.run(noise(), 1800);
        return (body + hiss) * throb * envelope(t, len, 0.3, 0.7);
    });
}

// A falling bomb's whistle: a short pure tone gliding down with a little
// breath. Short and quiet because bombs come in volleys: a pile of troopers
// throws several on the same frame, all starting on the same sample, so
// their copies add up in phase, and the volleys go on behind "Game Over".
Signal bomb() {
    const double len = 0.28;
    double phase = 0;
    Noise noise;
    Svf breath;
    return render(len, [&](double t) {
        const double x = t / len;
        const double freq = lerp_exp(2400, 1300, x) * (1 + 0.006 * std::sin(TWO_PI * 7 * t));
        phase += freq / RATE;
        breath.run(noise(), freq, 8);
        const double tone = std::sin(TWO_PI * phase) + 0.4 * breath.band;
        return tone * envelope(t, len, 0.02, 0.1);
    });
}

// The cannon blown up: a crack, a deep falling thump and a long rumble.
Signal cannon() {
    const double len = 2.0;
    double thump_phase = 0;
    Noise noise;
    OnePoleLow rumble1, rumble2;
    Svf body;
    return render(len, [&](double t) {
        const double n = noise();
        const double crack = t < 0.012 ? n * (1 - t / 0.012) : 0;
        thump_phase += lerp_exp(70, 28, std::min(t / 0.7, 1.0)) / RATE;
        const double thump = std::sin(TWO_PI * thump_phase) * std::exp(-t / 0.35);
        body.run(n, lerp_exp(2500, 200, std::min(t / 0.6, 1.0)), 0.8);
        const double debris = body.low * std::exp(-t / 0.25);
        const double rumble = rumble2.run(rumble1.run(n, 160), 160) * 6 * std::exp(-t / 0.7);
        const double v = 1.6 * crack + 1.3 * thump + 0.9 * debris + rumble;
        return soft_clip(1.8 * v) * envelope(t, len, 0.001, 0.4);
    });
}

// A helicopter: the rotor's chop, a burst of air per blade pass, over a
// faint turbine whine.
Signal helicopter() {
    const double len = 1.6;
    const double chop_rate = 12.5;
    double whine_phase = 0;
    Noise noise;
    Svf air;
    return render(len, [&](double t) {
        const double since_pass = std::fmod(t, 1.0 / chop_rate);
        const double pulse = std::exp(-since_pass / 0.018);
        air.run(noise(), 420, 1.2);
        const double thud = std::sin(TWO_PI * 95 * since_pass) * std::exp(-since_pass / 0.03);
        whine_phase += 1650.0 / RATE;
        const double whine = 0.05 * std::sin(TWO_PI * whine_phase);
        return (1.4 * air.low * pulse + 0.8 * thud + whine) * envelope(t, len, 0.15, 0.45);
    });
}

// A missile hit: a sharp crack with a short, bright burst and a small thump.
Signal missile() {
    const double len = 0.55;
    double thump_phase = 0;
    Noise noise;
    Svf burst;
    return render(len, [&](double t) {
        const double n = noise();
        const double crack = t < 0.004 ? n : 0;
        burst.run(n, lerp_exp(5000, 500, std::min(t / 0.3, 1.0)), 1.0);
        thump_phase += lerp_exp(180, 55, std::min(t / 0.25, 1.0)) / RATE;
        const double thump = std::sin(TWO_PI * thump_phase) * std::exp(-t / 0.09);
        const double v = crack + 1.2 * burst.low * std::exp(-t / 0.1) + 0.9 * thump;
        return soft_clip(1.5 * v) * envelope(t, len, 0.0005, 0.1);
    });
}

// A power missile leaving the barrel: a rising rocket whoosh with a tone
// climbing inside it.
Signal power_missile() {
    const double len = 0.9;
    double phase = 0;
    Noise noise;
    Svf jet;
    return render(len, [&](double t) {
        const double x = t / len;
        const double sweep = lerp_exp(250, 3200, x);
        jet.run(noise(), sweep, 4);
        phase += lerp_exp(180, 720, x) / RATE;
        const double p = phase - std::floor(phase);
        const double square = (p < 0.5 ? 1.0 : -1.0) * 0.25 + 0.35 * std::sin(TWO_PI * phase);
        const double ignition = t < 0.03 ? noise() * (1 - t / 0.03) : 0;
        return (1.1 * jet.band + square + ignition) * envelope(t, len, 0.02, 0.35);
    });
}

// A trooper jumping out: a snap as the canopy opens, then its flutter.
Signal trooper() {
    const double len = 0.42;
    double chirp_phase = 0;
    Noise noise;
    Svf cloth;
    return render(len, [&](double t) {
        const double n = noise();
        const double snap = t < 0.003 ? 0.3 * n : 0;
        cloth.run(n, lerp_exp(1800, 700, t / len), 2);
        const double flutter = 0.5 + 0.5 * std::sin(TWO_PI * 38 * t);
        chirp_phase += lerp_exp(900, 1300, std::min(t / 0.08, 1.0)) / RATE;
        const double chirp = t < 0.08 ? 0.5 * std::sin(TWO_PI * chirp_phase) * (1 - t / 0.08) : 0;
        return (snap + 1.3 * cloth.band * flutter * std::exp(-t / 0.14) + chirp) * envelope(t, len, 0.001, 0.08);
    });
}

void put16(std::FILE* f, uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}
void put32(std::FILE* f, uint32_t v) {
    put16(f, static_cast<uint16_t>(v));
    put16(f, static_cast<uint16_t>(v >> 16));
}

bool write_wav(const std::string& path, const Signal& s) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const uint32_t data_bytes = static_cast<uint32_t>(s.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + data_bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1);  // PCM
    put16(f, 1);  // mono
    put32(f, RATE);
    put32(f, RATE * 2);
    put16(f, 2);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, data_bytes);
    for (double v : s) {
        const double c = std::clamp(v, -1.0, 1.0) * 32767.0;
        put16(f, static_cast<uint16_t>(static_cast<int16_t>(std::lround(c))));
    }
    return std::fclose(f) == 0;
}

struct Effect {
    const char* name;
    Signal (*make)();
    double rms_db;  // loudness over the effect's length
};

// Levels balanced by loudness rather than by peak: the frequent sounds of
// play (hits, helicopters, airplanes, troopers jumping) sit together, the
// rare big ones (the power missile, the cannon blown up) above them, the
// bomb's whistle well below, being high, piercing and heard in volleys.
constexpr double PEAK_LIMIT = 0.5;
const Effect EFFECTS[] = {
    {"airplane", airplane, -20.0},   {"bomb", bomb, -34.0},          {"cannon", cannon, -13.0},
    {"helicopter", helicopter, -20.0}, {"missile", missile, -18.0}, {"powermissile", power_missile, -16.0},
    {"trooper", trooper, -24.0},
};

const Effect* effect_named(const std::string& name) {
    for (const Effect& e : EFFECTS)
        if (name == e.name) return &e;
    return nullptr;
}

}  // namespace

// sfxgen OUTPUT_DIR [NAME...]: writes NAME.wav for each effect named (the
// build names the game's list), or for every effect it knows.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sfxgen OUTPUT_DIR [NAME...]\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<const Effect*> wanted;
    for (int i = 2; i < argc; ++i) {
        const Effect* e = effect_named(argv[i]);
        if (!e) {
            std::fprintf(stderr, "sfxgen: no recipe for the effect %s\n", argv[i]);
            return 2;
        }
        wanted.push_back(e);
    }
    if (argc == 2)
        for (const Effect& e : EFFECTS) wanted.push_back(&e);
    for (const Effect* effect : wanted) {
        const Effect& e = *effect;
        Signal s = e.make();
        set_level(s, e.rms_db, PEAK_LIMIT);
        const std::string path = dir + "/" + e.name + ".wav";
        if (!write_wav(path, s)) {
            std::fprintf(stderr, "sfxgen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
