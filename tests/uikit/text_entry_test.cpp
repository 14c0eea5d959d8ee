// SPDX-License-Identifier: Zlib
// Text entry: what is accepted, the limits, and the field's fixed width.
#include "uikit_test.h"

namespace {

class TextEntry : public UiTest {
protected:
    // Keys waiting before the call are read one per pass.
    std::string type(const std::vector<std::string>& keys, int32_t max_len, int32_t min_len,
                     int32_t x = TEXT_CENTRE, int32_t y = 72) {
        for (const auto& k : keys) inject_key(k);
        script(50, {});
        return text_entry(max_len, min_len, x, y);
    }
};

}  // namespace

TEST_F(TextEntry, AcceptsItsCharactersAndEndsOnAConfirm) {
    const struct {
        std::vector<std::string> keys;
        int32_t max_len, min_len;
        std::string result;
    } cases[] = {
        {{"\r"}, 12, 0, ""},
        {{"B", "o", "b", "\r"}, 12, 0, "Bob"},
        {{"a", "!", "9", "Z", "\x1b"}, 12, 0, "a!9Z"},          // Escape ends the entry like Enter
        {{"a", " "}, 12, 0, "a"},                               // space ends it and adds no blank
        {{"a", ".", "-", ",", "\t", "\xFFK", "\xFF;", "b", "\r"}, 12, 0, "ab"},  // others ignored
        {{"a", "b", "\r", "c", "\r"}, 12, 3, "abc"},              // too short: the entry goes on
        {{"\b", "\b", "x", "\r"}, 12, 0, "x"},                  // backspace on empty text
        {{"a", "b", "\b", "c", "\r"}, 12, 0, "ac"},
        {{"x", "y", "z"}, 2, 0, "xy"},                           // the third is beyond max_len
        {{"\r"}, 0, 0, ""},
        {{"a", "\r", "b", "c", "\r"}, 3, 5, "abc"},             // a minimum above max_len: a full field ends it
        {{"\r"}, 0, 2, ""},
        {{"\r"}, -4, 2, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> keys = c.keys;
        if (keys.back() != "\r" && keys.back() != " " && keys.back() != "\x1b") keys.push_back("\r");
        EXPECT_EQ(type(keys, c.max_len, c.min_len), c.result) << c.result;
    }
}

TEST_F(TextEntry, ThirteenLettersWithMaxTwelveKeepTheFirstTwelve) {
    std::vector<std::string> keys;
    for (char c : std::string("ABCDEFGHIJKLM")) keys.push_back(std::string(1, c));
    keys.push_back("\r");
    EXPECT_EQ(type(keys, 12, 0), "ABCDEFGHIJKL");
}

TEST_F(TextEntry, AClickEndsTheEntry) {
    inject_key("q");
    script(50, {idle(), mouse(1, 1, 1)});
    EXPECT_EQ(text_entry(12, 0, TEXT_CENTRE, 72), "q");
}

TEST_F(TextEntry, FieldIsACentredBarOfConstantWidthShowingUpperCase) {
    draw_line(nullptr, 0, 0, 479, 319, 0xFF000000, LineKind::filled_box);
    EXPECT_EQ(type({"a", "\r"}, 12, 0), "a");
    // 16 cells: x 112 to 367, every one with its bar.
    EXPECT_EQ(pixel(111, 80), 0xFF000000u);
    EXPECT_EQ(pixel(368, 80), 0xFF000000u);
    for (int32_t x = 112; x < 368; x += 16) EXPECT_NE(pixel(x + 3, 80), 0xFF000000u) << x;
    EXPECT_EQ(cell_glyph(112 + 16, 72), '[');
    EXPECT_EQ(cell_glyph(112 + 32, 72), 'A');  // the lower-case a shown as A
    EXPECT_EQ(cell_glyph(112 + 48, 72), ']');
    EXPECT_EQ(cell_glyph(112 + 64, 72), 0);
}
