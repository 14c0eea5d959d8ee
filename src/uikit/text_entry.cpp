// SPDX-License-Identifier: Zlib
#include "uikit/text_entry.h"

#include <algorithm>
#include <cstring>

#include "uikit/input.h"
#include "platform/runtime.h"
#include "uikit/text.h"

namespace {

bool accepted(const std::string& key) {
    return key.size() == 1 && key[0] != '\0' && std::strchr(TEXT_ENTRY_CHARS, key[0]) != nullptr;
}

}  // namespace

std::string text_entry(int32_t max_len, int32_t min_len, int32_t x, int32_t y) {
    const size_t most = static_cast<size_t>(std::max(max_len, 0));
    // No more than `most` can ever be typed: a larger minimum would never be met.
    const int64_t fewest = std::min<int64_t>(min_len, static_cast<int64_t>(most));
    std::string text;
    for (;;) {
        poll_mouse();
        poll_key();
        if (!input.last_key.empty() && text.size() < most && accepted(input.last_key)) text += input.last_key;
        if (input.last_key == KEY_BACKSPACE && !text.empty()) text.pop_back();
        // Always most + 4 cells, so the bar keeps its width and place while typing.
        const std::string field = (" [" + text + "] " + std::string(most, ' ')).substr(0, most + 4);
        draw_text(field, x, y, 255, -1);
        // On a touch screen the device's own keyboard types into a field
        // over the bar's inside, between the brackets.
        const int32_t left = x == TEXT_CENTRE ? centred_text_x(static_cast<int32_t>(field.size())) : x;
        text_input_show(left + 2 * GLYPH_WIDTH, y, static_cast<int32_t>(most) * GLYPH_WIDTH, GLYPH_HEIGHT, text,
                        static_cast<int32_t>(most), pending_keys() == 0);
        sleep_ms(50);
        if ((confirmed() && static_cast<int64_t>(text.size()) >= fewest) || quit_requested()) {
            text_input_hide();
            return text;  // on a quit, what was typed so far
        }
    }
}
