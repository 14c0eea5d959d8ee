// SPDX-License-Identifier: Zlib
// Real SDL events through the runtime's event pump: what read_key makes of
// key presses, text input and the window's close box, and the keys the
// runtime keeps for itself (F11, Alt+Enter: full screen).
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/runtime.h"

namespace {

class SdlKeys : public ::testing::Test {
protected:
    void SetUp() override {
        open_window(480, 320, 0);
        clear_keys();
    }
    void TearDown() override { close_window(); }

    static void key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    static void text(const char* t) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, t, sizeof e.text.text);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
};

}  // namespace

TEST_F(SdlKeys, KeysBecomeTheirCharactersOrTheExtendedCodes) {
    const struct {
        SDL_Keycode sym;
        std::string expected;
    } cases[] = {
        {SDLK_ESCAPE, "\x1b"},    {SDLK_RETURN, "\r"},       {SDLK_KP_ENTER, "\r"},     {SDLK_BACKSPACE, "\b"},
        {SDLK_UP, "\xFFH"},       {SDLK_DOWN, "\xFFP"},      {SDLK_LEFT, "\xFFK"},      {SDLK_RIGHT, "\xFFM"},
        {SDLK_F1, "\xFF;"},       {SDLK_HOME, "\xFFG"},      {SDLK_DELETE, "\xFFS"},
    };
    for (const auto& c : cases) {
        key(c.sym);
        EXPECT_EQ(read_key(), c.expected) << SDL_GetKeyName(c.sym);
        EXPECT_EQ(read_key(), "");
    }
}

TEST_F(SdlKeys, PrintableCharactersComeFromTextInput) {
    key(SDLK_a);  // the key press itself adds nothing: the text event carries the character
    text("a");
    text("Z ");
    text("\xC3\xA9");  // not ASCII: dropped
    EXPECT_EQ(read_key(), "a");
    EXPECT_EQ(read_key(), "Z");
    EXPECT_EQ(read_key(), " ");
    EXPECT_EQ(read_key(), "");
}

TEST_F(SdlKeys, TheCloseBoxIsAKeyToo) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    EXPECT_EQ(read_key(), "\xFFk");
}

TEST_F(SdlKeys, FullScreenKeysAreKeptByTheRuntime) {
    key(SDLK_F11);
    key(SDLK_RETURN, KMOD_LALT);
    key(SDLK_KP_ENTER, KMOD_RALT);
    EXPECT_EQ(read_key(), "");
    EXPECT_EQ(pending_keys(), 0);
}
