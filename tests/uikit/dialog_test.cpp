// SPDX-License-Identifier: Zlib
// The menu dialog: parsing, layout, and selection, scrolling and confirming
// under scripted keys and pointer.
#include "uikit_test.h"

namespace {

class Dialog : public UiTest {
protected:
    int32_t run(const std::string& title, const std::string& buttons, int32_t cancel,
                std::deque<std::function<void()>> passes, int32_t opaque = 0) {
        script(40, std::move(passes));
        int32_t x, y, wheel, held;
        read_mouse(&x, &y, &wheel, &held);
        inject_mouse(x, y, 0);  // buttons up, pointer where the last run left it
        return menu_dialog(title, buttons, cancel, opaque);
    }
    // The button whose label is drawn in visible row k (labels are " <digit> ").
    static char row_label(int k) { return cell_glyph(10 + 16, 72 + 36 * k); }
};

const std::string TEN = "0:::1:::2:::3:::4:::5:::6:::7:::8:::9";

}  // namespace

TEST(DialogParse, SplitsOnTheSeparatorAndPadsEveryLabel) {
    const struct {
        std::string buttons;
        int32_t cancel;
        std::vector<std::string> labels;
    } cases[] = {
        {"Play:::Rules:::Scoring", 0, {" Play ", " Rules ", " Scoring "}},
        {"Yes:::No", -1, {" Yes ", " No ", " Cancel "}},
        {"A:::", 0, {" A ", "  "}},
        {"", 0, {"  "}},
        {"", 1, {"  ", " Cancel "}},
        {"a::::::b", 0, {" a ", "  ", " b "}},
        {"x::y", 0, {" x::y "}},
        {"Okay", 0, {" Okay "}},
    };
    for (const auto& c : cases) {
        const int32_t n = parse_buttons(c.buttons, c.cancel);
        ASSERT_EQ(n, int32_t(c.labels.size())) << c.buttons;
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(dialog_buttons[i].label, c.labels[i]) << c.buttons;
            EXPECT_EQ(dialog_buttons[i].label_y, 36 * (i + 1) + 36);
        }
    }
}

TEST(DialogParse, MoreLabelsThanTheTableHoldsAreDroppedButCancelStays) {
    std::string many = "b";
    for (int i = 0; i < 600; ++i) many += ":::b";
    EXPECT_EQ(parse_buttons(many, 0), MAX_BUTTONS);
    EXPECT_EQ(parse_buttons(many, -1), MAX_BUTTONS);
    EXPECT_EQ(dialog_buttons[MAX_BUTTONS - 1].label, " Cancel ");
}

TEST_F(Dialog, EnterAtOnceChoosesTheFirstButtonDrawnInItsPlace) {
    EXPECT_EQ(run("Skydroppers!", "Play:::Rules:::Scoring", 0, {key("\r")}), 1);
    // Title " Skydroppers! " centred at y 36: 14 cells from x 128.
    EXPECT_EQ(cell_glyph(128 + 16, 36), 'S');
    EXPECT_EQ(cell_glyph(10 + 16, 72), 'P');
    EXPECT_EQ(cell_glyph(10 + 16, 108), 'R');
    EXPECT_EQ(cell_glyph(10 + 16, 144), 'S');
    // The selection box around button 1: y 70 to 92 across the window.
    EXPECT_EQ(pixel(0, 70), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(479, 92), 0xFFFFFFFFu);
}

TEST_F(Dialog, UpAndDownMoveTheSelectionWithinTheList) {
    EXPECT_EQ(run("T", "A:::B:::C", 0, {key("\xFFP"), key("\xFFP"), key("\xFFP"), key("\r")}), 3);
    EXPECT_EQ(run("T", "A:::B:::C", 0, {key("\xFFP"), key("\xFFH"), key("\xFFH"), key(" ")}), 1);
    // Other keys are taken and ignored.
    EXPECT_EQ(run("T", "A:::B:::C", 0, {key("\xFFP"), key("x"), key("\xFF;"), key("\r")}), 2);
}

TEST_F(Dialog, CancelAddsAButtonAndEscapeCancelsAtOnce) {
    EXPECT_EQ(run("Q", "Yes:::No", -1, {key("\x1b")}), 0);
    EXPECT_EQ(run("Q", "Yes:::No", -1, {key("\xFFP"), key("\xFFP"), key("\r")}), 0);
    EXPECT_EQ(cell_glyph(10 + 16, 144), 'C');
    EXPECT_EQ(run("Q", "Yes:::No", -1, {key("\xFFP"), key("\r")}), 2);
    // Without Cancel, Escape confirms the current selection.
    EXPECT_EQ(run("Quit Game?", "No:::Yes", 0, {key("\xFFP"), key("\x1b")}), 2);
}

TEST_F(Dialog, KeysWaitingBeforeTheDialogAreDroppedFirst) {
    inject_key("\xFFP");
    inject_key("\xFFP");
    EXPECT_EQ(run("T", "A:::B:::C", 0, {key("\r")}), 1);
}

TEST_F(Dialog, TenButtonsShowSixRowsAndScrollOneAtATime) {
    EXPECT_EQ(dialog_visible_rows(10), 6);
    EXPECT_EQ(dialog_visible_rows(3), 3);
    std::deque<std::function<void()>> passes(5, key("\xFFP"));
    passes.push_back(key("\r"));
    EXPECT_EQ(run("T", TEN, 0, passes), 6);
    EXPECT_EQ(row_label(0), '1');  // button 2: the list scrolled by one
    EXPECT_EQ(row_label(4), '5');  // the fifth visible row holds button 6
    EXPECT_EQ(row_label(5), '6');
    // Up from there scrolls back as the selection nears the top.
    passes.assign(5, key("\xFFP"));
    for (int i = 0; i < 5; ++i) passes.push_back(key("\xFFH"));
    passes.push_back(key("\r"));
    EXPECT_EQ(run("T", TEN, 0, passes), 1);
    EXPECT_EQ(row_label(0), '0');
}

TEST_F(Dialog, PointerOnTheLastRowScrollsToTheEndAndAClickConfirms) {
    std::deque<std::function<void()>> passes = {mouse(300, 260)};  // band of row 5: 250 < y < 272
    for (int i = 0; i < 8; ++i) passes.push_back(idle());
    passes.push_back(mouse(300, 260, 1));
    EXPECT_EQ(run("T", TEN, 0, passes), 10);
    EXPECT_EQ(row_label(5), '9');
    EXPECT_EQ(row_label(0), '4');
}

TEST_F(Dialog, PointerSelectsByHeightOnlyAndKeysTakeOverUntilItMovesAgain) {
    // Row 2's band is 142 < y < 164, anywhere across.
    EXPECT_EQ(run("T", "A:::B:::C:::D", 0, {mouse(470, 150), idle(), mouse(470, 150, 1)}), 3);
    // A click without any move confirms what the keys chose.
    EXPECT_EQ(run("T", "A:::B:::C:::D", 0, {mouse(5, 150), key("\xFFP"), idle(), mouse(5, 150, 1)}), 4);
    // Between bands nothing changes: y 143 is in, y 142 is not.
    EXPECT_EQ(run("T", "A:::B:::C:::D", 0, {mouse(5, 142), idle(), key("\r")}), 1);
}

TEST_F(Dialog, BackgroundDarkensOrGoesBlack) {
    draw_line(nullptr, 0, 0, 479, 319, 0xFFFFFFFF, LineKind::filled_box);
    run("T", "A", 0, {key("\r")});
    EXPECT_EQ(pixel(470, 310), 0xFFC2C2C2u);  // 255 - 61 (61/256 of the way to black), held by the backdrop
    draw_line(nullptr, 0, 0, 479, 319, 0xFFFFFFFF, LineKind::filled_box);
    run("T", "A", 0, {key("\r")}, -1);
    EXPECT_EQ(pixel(470, 310), 0xFF000000u);
}

TEST_F(Dialog, AWindowTooLowForARowStillWorks) {
    init_screen(480, 100, 0);
    EXPECT_EQ(dialog_visible_rows(5), 1);
    EXPECT_EQ(run("T", "A:::B:::C", 0, {key("\xFFP"), key("\xFFP"), key("\xFFP"), key("\r")}), 3);
}
