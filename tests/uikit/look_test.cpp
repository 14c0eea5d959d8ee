// SPDX-License-Identifier: Zlib
// The real font and background together, as the player sees them: renders
// the title dialog, a name being typed and the high-score table, saves each
// as a screenshot (build/screenshots/) and checks that text stands out.
#include "uikit_test.h"

namespace {

class Look : public UiTest {
protected:
    Image* background = nullptr;
    std::filesystem::path shots = "screenshots";

    void SetUp() override {
        UiTest::SetUp();
        load_font("data\\font.bmp", GAME_GLYPHS);
        background = create_image(480, 320);
        load_bmp("data\\background.bmp", background);
        std::filesystem::create_directories(shots);
        // A game frame's worth of background under everything.
        put_image(nullptr, 0, 0, background, PutMode::blend, 255);
    }
    void TearDown() override {
        destroy_image(background);
        UiTest::TearDown();
    }
    void shot(const char* name) { ASSERT_TRUE(save_screenshot((shots / name).string().c_str())); }

    // Ink is dark, its bar light: the glyph's strokes differ clearly from the bar around them.
    static int contrast(int32_t cell_x, int32_t cell_y) {
        int darkest = 255 * 3, lightest = 0;
        for (int y = cell_y; y < cell_y + 16; ++y)
            for (int x = cell_x; x < cell_x + 16; ++x) {
                const uint32_t p = pixel(x, y);
                const int sum = (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF);
                darkest = std::min(darkest, sum);
                lightest = std::max(lightest, sum);
            }
        return lightest - darkest;
    }
};

}  // namespace

TEST_F(Look, TheMediaAreThereAndHaveTheirSizes) {
    ASSERT_EQ(font.glyphs.size(), 40u);
    // The font picture's glyphs have ink and key colour; the background has no key colour.
    int ink = 0, key = 0;
    for (const Image* g : font.glyphs)
        for (int i = 0; i < 16 * 18; ++i) (is_key_colour(g->pixels[i / 16 * g->pitch / 4 + i % 16]) ? key : ink)++;
    EXPECT_GT(ink, 40 * 30);
    EXPECT_GT(key, 40 * 150);
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 480; ++x) ASSERT_FALSE(is_key_colour(background->pixels[y * background->pitch / 4 + x]));
}

TEST_F(Look, TitleDialog) {
    script(40, {idle(), idle(), idle(), idle(), idle(), idle(), key("\xFFP")});
    steps.push_back([this] { shot("title_dialog.bmp"); });
    steps.push_back(key("\r"));
    EXPECT_EQ(menu_dialog("Skydroppers!", "Play:::Rules:::Scoring", 0, 0), 2);
    for (int i = 0; i < 14; ++i) EXPECT_GT(contrast(128 + 16 * i, 36), i == 0 || i == 13 ? -1 : 200) << i;
}

TEST_F(Look, NameEntryAndTable) {
    high_scores.entries[0] = {125, "Ann"};
    high_scores.entries[1] = {40, "Bob Smith"};
    script(40, {[] {
        for (const char* k : {"\r", "S", "k", "y"}) inject_key(k);
    }});
    menu_dialog("High Score!", "Okay", 0, 0);
    script(50, {idle(), idle(), idle(), idle(), idle(), [this] { shot("name_entry.bmp"); }, key("\r")});
    EXPECT_EQ(text_entry(12, 0, TEXT_CENTRE, 72), "Sky");
    std::deque<std::function<void()>> passes(30, idle());
    passes.push_back([this] { shot("high_scores.bmp"); });
    passes.push_back(key(" "));
    script(50, passes);
    show_high_scores();
    EXPECT_GT(contrast(136 + 16, 4), 200);
    high_scores = HighScoreTable{};
}

TEST_F(Look, ScaledAndTurnedText) {
    draw_text_scaled("Game Over", TEXT_CENTRE, TEXT_CENTRE, 2.5, 2.5, 0.2f, 255);
    draw_text(" Score 125 ", TEXT_CENTRE, 4, 255, -1);
    shot("scaled_text.bmp");
}
