// The menu box: geometry, colours, footer rules, key handling, errors, and
// the screen under a box.
#include <gtest/gtest.h>

#include "model/model.h"
#include "platform/platform.h"
#include "screen/menu_box.h"
#include "screen/prompt.h"
#include "screen/screen.h"
#include "support/scripted_pc.h"

using namespace test;

namespace {

const char* const ITEMS[] = {"<a> Alpha", "<b> Beta", "<c> Gamma", "<d> Delta"};
// An empty value draws no brackets. Boxes with fewer items than four use this table too, as the
// item count is passed separately.
const char* const NO_VALUES[] = {"", "", "", ""};

// Negative, so that it cannot be mistaken for an item's index.
constexpr int ESCAPED = -1;

// The index of the item picked, or ESCAPED.
int four_item_box(ScriptedPc& pc, std::vector<uint16_t> keys, const char* letters = "abcd") {
    // The keys are queued before the box opens, because list_box does not return until one of them
    // ends it.
    for (uint16_t key : keys) pc.host.press(key);
    Pick pick = list_box("Pick", ITEMS, NO_VALUES, letters, 4, screen_style());
    // A help request carries an index too. Without this check it would pass for a pick of the same
    // item.
    EXPECT_NE(pick.kind, PICKED_HELP);
    return pick.kind == PICKED_ESCAPE ? ESCAPED : pick.index;
}

TEST(MenuBox, KeysPickAndMoveWithWrapAround) {
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;
        // The last item, index 3, is highlighted at the start, so rows without Home count from
        // there: Up gives 2 and PgUp gives 1. PgUp does not wrap by the item count. From index 0
        // it lands on 3, where 0 - 2 modulo 4 would give 2.
        int result;
    };
    const Case cases[] = {
        {"Return at once picks the last item", {KEY_ENTER}, 3},
        {"a letter picks its item", {key_for_char('b')}, 1},
        {"an upper-case letter is matched lower-cased", {key_for_char('C')}, 2},
        {"Esc cancels", {KEY_ESC}, ESCAPED},
        {"Home goes to the first", {KEY_HOME, KEY_ENTER}, 0},
        {"Down from the last wraps to the first", {KEY_DOWN, KEY_ENTER}, 0},
        {"Space moves down like Down", {KEY_HOME, KEY_SPACE, KEY_ENTER}, 1},
        {"Up moves up", {KEY_UP, KEY_ENTER}, 2},
        {"Up from the first wraps to the last", {KEY_HOME, KEY_UP, KEY_ENTER}, 3},
        {"PgDn moves two", {KEY_HOME, KEY_PGDN, KEY_ENTER}, 2},
        {"PgDn from the second-last lands on the first", {KEY_UP, KEY_PGDN, KEY_ENTER}, 0},
        {"PgUp moves two", {KEY_PGUP, KEY_ENTER}, 1},
        {"PgUp from the first lands on the last", {KEY_HOME, KEY_PGUP, KEY_ENTER}, 3},
        {"PgUp from the second lands on the last", {KEY_HOME, KEY_DOWN, KEY_PGUP, KEY_ENTER}, 3},
        {"End goes to the last", {KEY_HOME, KEY_END, KEY_ENTER}, 3},
        {"Right picks the last from anywhere", {KEY_HOME, KEY_RIGHT}, 3},
        {"other characters and keys change nothing", {key_for_char('z'), KEY_F1, KEY_ENTER}, 3},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        EXPECT_EQ(four_item_box(pc, c.keys), c.result) << c.what;
        // A letter and Right end the box without Return. If they only moved the highlight, the box
        // would ask for another key and throw.
        EXPECT_TRUE(pc.host.keys.empty()) << c.what;
    }
}

TEST(MenuBox, TheFirstOccurrenceOfALetterWins) {
    ScriptedPc pc;
    // The 'x' stands for the items 1 and 2, and the search stops at the first.
    EXPECT_EQ(four_item_box(pc, {key_for_char('x')}, "axxd"), 1);
}

TEST(MenuBox, LeftAsksForHelpOnTheHighlightedItem) {
    ScriptedPc pc;
    // Home and Down bring the highlight to index 1, so the result must follow the highlight and
    // not the last item, where the box started.
    for (uint16_t key : {KEY_HOME, KEY_DOWN, KEY_LEFT}) pc.host.press(key);
    Pick pick = list_box("Pick", ITEMS, NO_VALUES, "abcd", 4, screen_style());
    EXPECT_EQ(pick.kind, PICKED_HELP);
    EXPECT_EQ(pick.index, 1);
    EXPECT_STREQ(pick.item, "<b> Beta");
}

TEST(MenuBox, DrawsFrameTitleItemsValuesAndHighlight) {
    ScriptedPc pc;
    const char* const values[] = {"on", "", "", "x"};
    // The checks have to run while the box waits for its key. By the time list_box returns, the
    // screen beneath has been put back.
    pc.host.on_key_read = [&](int) {
        // W = "<a> Alpha" + "on" + 5 = 16 < tag + 4 = 21; left 29, top (24 - 4) / 2.
        EXPECT_EQ(pc.character(29, 10), 201);
        // W is the distance between the two frame columns, so the right frame is at 29 + 21 = 50.
        // The bottom line is at 10 + 4 + 1 = 15, below the four item rows. The corner codes are
        // those of the double-line frame in code page 437.
        EXPECT_EQ(pc.character(50, 10), 187);
        EXPECT_EQ(pc.character(29, 15), 200);
        EXPECT_EQ(pc.character(50, 15), 188);
        EXPECT_EQ(pc.text(38, 10, 4), "Pick");   // 29 + 1 + (21 - 4) / 2
        // An attribute has the background in its high digit and the foreground in its low one:
        // 0x4F is bright white on red, 0x1E yellow on blue, and 0x30, the highlight, black on
        // cyan.
        EXPECT_EQ(pc.attribute_of_range(38, 10, 4), 0x4F);
        EXPECT_EQ(pc.text(31, 11, 9), "<a> Alpha");
        EXPECT_EQ(pc.attribute_of_range(31, 11, 9), 0x1E);
        EXPECT_EQ(pc.text(41, 11, 4), "[on]");   // left + 3 + length of the item
        EXPECT_EQ(pc.attribute_of_range(41, 11, 4), 0x1F);
        EXPECT_EQ(pc.character(40, 11), 255);    // the blank fill
        // "<d> Delta" is nine characters long like "<a> Alpha", so its value starts in the same
        // column, 29 + 3 + 9 = 41.
        EXPECT_EQ(pc.text(41, 14, 3), "[x]");
        EXPECT_EQ(pc.attribute_of_range(31, 14, 9), 0x30);   // last item highlighted
        // The cursor rests on the highlighted row, just inside the left frame.
        EXPECT_EQ(cursor_position(), 14 << 8 | 30);
        // A box of width 21 has no footer: the bottom line is all frame.
        EXPECT_EQ(pc.text(30, 15, 20), std::string(20, char(205)));
    };
    pc.host.press(KEY_ENTER);
    list_box("Pick", ITEMS, values, "abcd", 4, screen_style());
}

// A box as wide as its widest item with its bracketed value: the item, a
// blank, the value in brackets and the right frame straight behind them.
TEST(MenuBox, ABracketedValueSetsTheWidthOfTheBox) {
    ScriptedPc pc;
    const std::string value(30, 'v');
    const char* const items[] = {"<a> A", "<b> Bee"};
    const char* const values[] = {value.c_str(), ""};
    // W = 5 + 30 + 5 = 40 (more than the tag's 21): left (80 - 40) / 2, top (24 - 2) / 2.
    const int left = 20, top = 11, right = left + 40;
    // The hook uses the locals of this test by reference. That works because it is called from
    // within list_box, while they still exist.
    pc.host.on_key_read = [&](int) {
        EXPECT_EQ(pc.character(left, top), 201);
        EXPECT_EQ(pc.character(right, top), 187);
        EXPECT_EQ(pc.character(right, top + 3), 188);
        EXPECT_EQ(pc.text(left + 2, top + 1, 5), "<a> A");
        EXPECT_EQ(pc.character(left + 7, top + 1), 255);
        // The value and its brackets take 32 cells, from left + 8 to left + 39, so the frame at
        // left + 40 follows with no gap.
        EXPECT_EQ(pc.text(left + 8, top + 1, 32), "[" + value + "]");
        EXPECT_EQ(pc.character(right, top + 1), 186);
        EXPECT_EQ(pc.character(right - 1, top + 2), 255);   // the shorter item's row is blank to the frame
    };
    pc.host.press(KEY_ENTER);
    list_box("T", items, values, "ab", 2, screen_style());
}

TEST(MenuBox, FooterFollowsTheRunModeAndTheScreenTag) {
    struct Case {
        const char* what;
        uint8_t run_mode;
        const char* title;
        const char* tag;
        // Chooses the setter for the tag. A tag set as a step blinks in configure mode, while one
        // set as a plain screen tag does not.
        bool step;            // the tag of a configure step
        const char* footer;   // "" for none
        // 0xCF is 0x4F with the top bit set, which is the blink bit of a text attribute.
        uint8_t attribute;
    };
    const char* wide = "A title of twenty ch";   // 20 characters: the box is 24 wide
    const Case cases[] = {
        {"product tag", RUN_NORMAL, wide, PRODUCT_TITLE, false, "quillDeskKit v1.0", 0x4F},
        {"a step tag in normal mode", RUN_NORMAL, wide, "{CONFIGURE #3e}", true, "{CONFIGURE #3e}", 0x4F},
        {"other tag in normal mode", RUN_NORMAL, wide, "{SIZE #1}", false, "{SIZE #1}", 0x4F},
        {"configure tag blinks", RUN_CONFIGURE, wide, "{CONFIGURE #3e}", true, "{CONFIGURE #3e}", 0xCF},
        {"configure mode, another tag", RUN_CONFIGURE, wide, "{SIZE #1}", false, "{SIZE #1}", 0x4F},
        {"configure mode shows even the product tag", RUN_CONFIGURE, wide, PRODUCT_TITLE, false,
         PRODUCT_TITLE, 0x4F},
        {"a box of width 21 has no footer", RUN_NORMAL, "T", PRODUCT_TITLE, false, "", 0},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        run_state.run_mode = c.run_mode;
        if (c.step)
            set_step_tag(c.tag);
        else
            set_screen_tag(c.tag);
        const char* const items[] = {"<a> Alpha"};
        // The 14 is the item's own need, 9 characters plus 5. The long title gives 20 + 4 = 24. In
        // the "T" row the tag decides, with a width of 21, and that leaves the box without a
        // footer.
        int width = std::max<int>({14, int(strlen(c.title)) + 4, int(strlen(c.tag)) + 4});
        int left = (80 - width) / 2, top = 11;
        int length = strlen(c.footer);
        pc.host.on_key_read = [&](int) {
            if (length == 0) {
                // Without a footer each cell between the two bottom corners must be the double
                // horizontal line, 205.
                for (int x = left + 1; x < left + width; ++x)
                    EXPECT_EQ(pc.character(x, top + 2), 205) << c.what;
                return;
            }
            // The footer is centred with the division rounded down. For a tag of 15 characters in
            // a box 24 wide, left is 28 and the column is 28 + 1 + 9 / 2 = 33.
            int column = left + 1 + (width - length) / 2;
            EXPECT_EQ(pc.text(column, top + 2, length), c.footer) << c.what;
            EXPECT_EQ(pc.attribute_of_range(column, top + 2, length), c.attribute) << c.what;
        };
        pc.host.press(KEY_ENTER);
        list_box(c.title, items, NO_VALUES, "a", 1, screen_style());
    }
}

TEST(MenuBox, TheScreenUnderABoxComesBackUnlessItStays) {
    for (bool stays : {false, true}) {
        ScriptedPc pc;
        // Each row gets a letter of its own, and the colours vary too, so a row put back in the
        // wrong place would show.
        for (int row = 0; row < 25; ++row) put_text(0, row, std::string(80, char('A' + row)).c_str(), 7, row % 8);
        std::vector<std::string> before;
        // Characters and attributes are joined, so a box that brought back only the text would
        // fail the comparison.
        for (int row = 0; row < 25; ++row) before.push_back(pc.row(row) + vpc::screen_attributes(row));
        pc.host.press(KEY_ENTER);
        BoxStyle style = screen_style();
        style.stays = stays;
        // With the corner at column 3, row 4, the first item lies at 3 + 2 and 4 + 1, where the
        // check for a staying box reads it.
        list_box_at("Pick", ITEMS, NO_VALUES, "abcd", 4, style, 3, 4);
        bool same = true;
        for (int row = 0; row < 25; ++row) same &= before[row] == pc.row(row) + vpc::screen_attributes(row);
        EXPECT_EQ(same, !stays) << stays;
        if (stays) EXPECT_EQ(pc.text(5, 5, 9), "<a> Alpha");
    }
}

TEST(MenuBox, ABoxThatCannotBePlacedSaysSoAndDrawsNothing) {
    struct Case {
        const char* what;
        // The box is 21 wide and needs a row for each item plus two for the frame. From row 20
        // four items reach 20 + 5 = 25, and from column 60 the right frame falls on 81; both are
        // off an 80 by 25 screen. A corner that is itself off the screen gets the other message.
        int left, top, count;
        const char* message;
    };
    const Case cases[] = {
        {"left past column 79", 80, 0, 4, "range error\n"},
        {"top past row 24", 0, 25, 4, "range error\n"},
        {"bottom would reach row 25", 0, 20, 4, "menu won't fit\n"},
        {"right edge past column 79", 60, 0, 4, "menu won't fit\n"},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        EXPECT_EQ(list_box_at("Pick", ITEMS, NO_VALUES, "abcd", c.count, screen_style(), c.left, c.top).kind,
                  NOT_SHOWN)
            << c.what;
        EXPECT_EQ(vpc::machine().standard_output, c.message) << c.what;
        for (int row = 0; row < 25; ++row) EXPECT_EQ(pc.row(row), std::string(80, ' ')) << c.what;
        // A box that is refused must return without waiting. No key is scripted here, so a read
        // would throw.
        EXPECT_EQ(pc.host.keys_read, 0);
    }
}

TEST(MenuBox, ABoxFillingTheScreenExactlyFits) {
    ScriptedPc pc;
    // 23 rows of items: rows 0 to 24.
    std::vector<const char*> items(23, "<a> x");
    std::vector<const char*> values(23, "");
    pc.host.press(KEY_ENTER);
    // BOX_CENTRE puts the top at (24 - 23) / 2 = 0, and the bottom frame then lands on row 24.
    // Return takes the last item, index 22, though the letters cover only the first.
    EXPECT_TRUE(list_box_at("T", items.data(), values.data(), "a", 23, screen_style(), 0, BOX_CENTRE).is_item(22));
}

TEST(MenuBox, AVideoModeThatIsNotAnEightyColumnTextModeEndsTheProgram) {
    // Modes 0 and 1 are text with 40 columns; 4 and 13h are graphics modes.
    for (uint8_t mode : {0, 1, 4, 0x13}) {
        ScriptedPc pc;
        vpc::set_video_mode(mode);
        try {
            four_item_box(pc, {KEY_ENTER});
            ADD_FAILURE() << "mode " << int(mode) << " did not end the program";
        } catch (const ProgramExit& exit) {
            EXPECT_EQ(exit.code, 1);
        }
        EXPECT_EQ(vpc::machine().standard_output, "video must be in 80 column txt mode\n");
    }
}

TEST(MenuBox, MonochromeModeDrawsIntoItsOwnScreenMemory) {
    ScriptedPc pc;
    vpc::set_video_mode(7);
    pc.host.on_key_read = [&](int) {
        // A row takes 160 bytes, two for each of its 80 cells, with the character first. Row 11,
        // column 31 is the first cell of the first item: top is (24 - 4) / 2 = 10 and left is 29.
        EXPECT_EQ(peek_byte(MONO_SCREEN_SEGMENT, 11 * 160 + 31 * 2), '<');
        // The same cell in the colour segment is still blank, so nothing was drawn there as well.
        EXPECT_EQ(peek_byte(COLOUR_SCREEN_SEGMENT, 11 * 160 + 31 * 2), ' ');
    };
    four_item_box(pc, {KEY_ENTER});
}

TEST(MenuBox, TheScreenTagWidensTheBox) {
    ScriptedPc pc;
    run_state.screen_tag.set("{A TAG OF TWENTY-SIX CHARS}");   // 27 characters
    const char* const items[] = {"<a> A"};
    pc.host.on_key_read = [&](int) {
        // The item needs only 5 + 5 = 10, so the tag sets the width of 31. The left frame is at 49
        // / 2, rounded down to 24, and the right one at 55.
        int width = 27 + 4, left = (80 - width) / 2;
        EXPECT_EQ(pc.character(left, 11), 201);
        EXPECT_EQ(pc.character(left + width, 11), 187);
    };
    pc.host.press(KEY_ENTER);
    list_box("T", items, NO_VALUES, "a", 1, screen_style());
}

TEST(MenuBox, AMarkerBoxWaitsForReturnOrEscapeOnly) {
    for (uint16_t last : {KEY_ENTER, KEY_ESC}) {
        ScriptedPc pc;
        pc.host.on_key_read = [&](int) {
            // A corner at 77, 22 puts the opposite one at 79, 24, the last cell of the screen. The
            // box stays three cells wide whatever the length of the screen tag.
            EXPECT_EQ(pc.character(77, 22), 201);
            EXPECT_EQ(pc.character(79, 24), 188);
            EXPECT_EQ(pc.character(78, 23), 2);
            EXPECT_EQ(pc.attribute(78, 23), 0x1E);
            EXPECT_EQ(pc.character(76, 23), ' ');   // nothing outside the three cells
        };
        for (uint16_t key : {uint16_t(key_for_char('x')), uint16_t(KEY_F1), last}) pc.host.press(key);
        marker_box(77, 22, screen_style());
        // The 'x' and F1 were read and ignored, and the third key ended the wait. The checks in
        // the hook ran before each of the three reads, so the ignored keys left the box as it was.
        EXPECT_EQ(pc.host.keys_read, 3);
        EXPECT_EQ(pc.row(23), std::string(80, ' '));
    }
}

TEST(MenuBox, APromptBoxEditsItsFieldRightAfterTheLabel) {
    ScriptedPc pc;
    pc.host.on_key_read = [&](int n) {
        // W = 21 (the tag), left 29, top 11; the field starts at 29 + 2 + 7.
        if (n == 0) {
            // "Enter: " is seven characters long and starts at 31, so the field begins at 38. With
            // "ab" already in it, the cursor waits at 40.
            EXPECT_EQ(pc.text(31, 12, 9), "Enter: ab");
            EXPECT_EQ(cursor_position(), 12 << 8 | 40);
        }
    };
    pc.host.type("cd");
    // The limit is 5 and "abcd" has only four characters, so the field is not full and needs Enter
    // to end.
    pc.host.press(KEY_ENTER);
    PromptText answer;
    EXPECT_EQ(prompt_box("Name", {5, "all", "ab", EDIT_FIELD}, screen_style(), answer), EDIT_DONE);
    EXPECT_STREQ(answer, "abcd");
}

}  // namespace
