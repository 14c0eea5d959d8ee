// SPDX-License-Identifier: Zlib
// web_reference: what the desktop build shows, for the web build's tests to
// compare the page with.
//   web_reference screens OUTDIR
//     The title menu, the Rules screen and the Scoring screen as BMP files,
//     reached with the keys the page test presses (Down Enter; Enter; Down
//     Down Enter), each taken once its fades have settled.
//   web_reference frames N SEED OUTFILE
//     An autopilot game of N frames with the seed, as
//     `skydroppers --autopilot --frames N --seed SEED` plays it: the hash of
//     every frame shown (FNV-1a over each pixel's RGB), one per line.
// Runs headless (SDL's dummy drivers) on a manual clock, so it takes no
// real time.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/options.h"
#include "game/program_flow.h"
#include "platform/runtime.h"

namespace {

// A screen's fades are settled well before this many passes.
constexpr int SETTLE_PASSES = 150;

uint32_t frame_hash() {
    const Image* fb = screen_image();
    uint32_t h = 2166136261u;
    if (!fb) return h;
    for (int32_t y = 0; y < fb->height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(fb->pixels) +
                                                            static_cast<intptr_t>(y) * fb->pitch);
        for (int32_t x = 0; x < fb->width; ++x) h = (h ^ (row[x] & 0x00FFFFFFu)) * 16777619u;
    }
    return h;
}

int screens(const std::string& out) {
    set_test_clock(1000.0);
    inject_mouse_leave();
    // Pass by pass (one sleep per pass of every modal loop): what to save
    // and which key to press.
    struct Step {
        int pass;
        const char* shot;
        const char* key;
    };
    const int s = SETTLE_PASSES;
    const std::vector<Step> steps = {
        {s, "title", "\xFFP"},      {s + 10, nullptr, "\r"},      // Rules
        {2 * s, "rules", "\r"},     {3 * s, nullptr, "\xFFP"},    // back to the menu
        {3 * s + 10, nullptr, "\xFFP"}, {3 * s + 20, nullptr, "\r"},  // Scoring
        {4 * s + 20, "scoring", nullptr},
    };
    int pass = 0;
    size_t next = 0;
    bool ok = true;
    set_sleep_hook([&](int32_t) {
        ++pass;
        while (next < steps.size() && steps[next].pass == pass) {
            const Step& st = steps[next++];
            if (st.shot) ok = save_screenshot((out + "/" + st.shot + ".bmp").c_str()) && ok;
            if (st.key) inject_key(st.key);
        }
        if (next == steps.size()) request_quit();
    });
    start_up();
    play_session();
    shut_down();
    if (next != steps.size()) std::fprintf(stderr, "web_reference: the screens ended after %d passes\n", pass);
    return ok && next == steps.size() ? 0 : 1;
}

double clock_seconds = 1000.0;
double stepping_clock() { return clock_seconds += 0.001; }

int frames(int64_t count, uint32_t seed, const std::string& out) {
    // Sleeps return at once (the manual clock) and every look at the clock
    // moves it on a millisecond, so the pacer's waits end by themselves.
    set_test_clock(1000.0);
    set_clock_override(stepping_clock);
    std::vector<uint32_t> hashes;
    int64_t seen = presented_frames();
    auto take = [&] {
        if (presented_frames() == seen) return;
        seen = presented_frames();
        hashes.push_back(frame_hash());
    };
    set_sleep_hook([&](int32_t) { take(); });
    start_up();
    seed_random(seed);
    hashes.clear();  // from the game's first frame on
    seen = presented_frames();
    Options options;
    options.autopilot = true;
    options.frames = count;
    options.seeded = true;
    options.seed = seed;
    run_autopilot(options);
    take();
    shut_down();
    std::FILE* f = std::fopen(out.c_str(), "w");
    if (!f) return 1;
    for (uint32_t h : hashes) std::fprintf(f, "%u\n", h);
    return std::fclose(f) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "screens" && argc == 3) return screens(argv[2]);
    if (mode == "frames" && argc == 5)
        return frames(std::strtoll(argv[2], nullptr, 10), static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                      argv[4]);
    std::fprintf(stderr, "usage: web_reference screens OUTDIR | frames N SEED OUTFILE\n");
    return 2;
}
