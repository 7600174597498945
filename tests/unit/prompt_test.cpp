// The one-field prompt and the bell.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "screen/line_editor.h"
#include "screen/prompt.h"
#include "support/scripted_pc.h"

using namespace test;

namespace {

TEST(Prompt, ReturnAtOnceGivesTheInitialTextCutToTheField) {
    ScriptedPc pc;
    pc.host.press(KEY_ENTER);
    PromptText answer;
    // The initial text is cut to the field before any editing: three places leave abc of abcdef,
    // and Return accepts that.
    EXPECT_EQ(prompt_box("Name", {3, "all", "abcdef", EDIT_FIELD}, screen_style(), answer), EDIT_DONE);
    EXPECT_STREQ(answer, "abc");
}

TEST(Prompt, ANumberPromptEndsByItselfAfterItsLastDigit) {
    ScriptedPc pc;
    // The type n takes digits only, so the a is read and dropped. The third digit fills the field
    // and ends the prompt without a Return; the empty queue shows that all four keys were read.
    pc.host.type("1a23");
    EXPECT_STREQ(prompt_text("Size", 3, "n", ""), "123");
    EXPECT_TRUE(pc.host.keys.empty());
}

TEST(Prompt, EscEndsLikeReturnAndTheAnswerTellsThemApart) {
    ScriptedPc pc;
    pc.host.type("xy");
    pc.host.press(KEY_ESC);
    PromptText answer;
    // Esc keeps what was typed, so a caller that wants to discard it must look at the returned
    // value, not at the text.
    EXPECT_EQ(prompt_box("Name", {10, "all", "", EDIT_FIELD}, screen_style(), answer), EDIT_ESCAPE);
    EXPECT_STREQ(answer, "xy");
}

TEST(Prompt, TheBoxIsCentredWithTheFieldAfterItsLabelAndGoesAway) {
    ScriptedPc pc;
    // The box exists only while the prompt waits, so it is examined from inside the key read.
    pc.host.on_key_read = [&](int) {
        // Title "Directory" + 4 < tag + 4 = 21 < "Enter: " + 40 + 4 = 51.
        int width = 51, left = (80 - width) / 2;
        EXPECT_EQ(pc.character(left, 11), 201);
        EXPECT_EQ(pc.character(left + width, 11), 187);
        EXPECT_EQ(pc.text(left + 2, 12, 9), "Enter: C:");
        // The row is in the high byte. With left = 14 the column is 14 + 2 + 7 for the label + 2
        // for "C:", which is 25, just behind the text.
        EXPECT_EQ(cursor_position(), 12 << 8 | (left + 2 + 7 + 2));
        EXPECT_EQ(cursor_shape(), 0x0608);   // the normal cursor while typing
    };
    pc.host.press(KEY_ENTER);
    EXPECT_STREQ(prompt_text("Directory", 40, "all", "C:"), "C:");
    EXPECT_EQ(cursor_shape(), 0x2000);   // hidden again afterwards
    for (int row = 0; row < 25; ++row) EXPECT_EQ(pc.row(row), std::string(80, ' '));
}

TEST(Prompt, TheBellSoundsOnce) {
    ScriptedPc pc;
    sound_bell();
    EXPECT_EQ(pc.host.bells, 1);
    for (int row = 0; row < 25; ++row) EXPECT_EQ(pc.row(row), std::string(80, ' '));
}

}  // namespace
