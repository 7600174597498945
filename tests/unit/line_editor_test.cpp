// The line editor: character types, editing keys in both modes, and how an
// edit ends.
#include <gtest/gtest.h>

#include "model/model.h"
#include "platform/platform.h"
#include "screen/line_editor.h"
#include "screen/screen.h"
#include "support/scripted_pc.h"

using namespace test;

namespace {

constexpr int FIELD_COLUMN = 10, FIELD_ROW = 5;

// What one edit leaves behind: the text, the code that tells how it ended, and the number of
// scripted keys it did not read.
struct Edit {
    Line text;
    int exit;
    int keys_left;
};

// Queues all the keys first, then runs one edit to its end. An edit that wants more keys than the
// script holds leaves through OutOfKeys, and no Edit is returned.
Edit run_edit(ScriptedPc& pc, int max_length, const char* type, const char* initial,
              const std::vector<uint16_t>& keys, bool help_mode = false) {
    for (uint16_t key : keys) pc.host.press(key);
    // edit_line is given no position. The field begins where the cursor stands, so the cursor must
    // be set before the call.
    set_cursor(FIELD_COLUMN, FIELD_ROW);
    Edit edit;
    edit.exit = edit_line({max_length, type, initial, help_mode ? EDIT_HELP_LINE : EDIT_FIELD}, edit.text);
    // A count above 0 means that the edit ended before the last key of the script.
    edit.keys_left = int(pc.host.keys.size());
    return edit;
}

// Keys below 100h stand for the character typed; the others are BIOS codes.
std::vector<uint16_t> keys_of(std::initializer_list<uint16_t> keys) {
    std::vector<uint16_t> codes;
    for (uint16_t key : keys) codes.push_back(key < 0x100 ? key_for_char(char(key)) : key);
    return codes;
}

struct Case {
    const char* what;
    // The edit ends when a key leaves the cursor at this position, but the result can be one
    // longer. With a limit of 3 and "abc" the cursor starts at 3 already; 'x' is stored there,
    // giving "abcx", and only then does the edit end.
    int max_length;
    const char* type;
    const char* initial;
    std::vector<uint16_t> keys;
    // Selects EDIT_HELP_LINE. The cursor then starts on the first character instead of behind the
    // last, and Up, Down and the four Ctrl keys end the edit with codes of their own. In a plain
    // field Up brings back the initial text and Down clears it.
    bool help_mode;
    const char* result;
    int exit;
};

// Rows whose keys lack a final Enter test edits that must end by themselves. For Left and 'x' on
// "abc" with a limit of 3, the cursor goes from 3 to 2, 'x' replaces the 'c', and the step back to
// 3 ends the edit.
TEST(LineEditor, TypesKeysAndEndings) {
    const uint16_t E = KEY_ENTER;
    const Case cases[] = {
        {"a field of one ends after one character", 1, "all", "", keys_of({'x'}), false, "x", EDIT_DONE},
        {"numeric takes digits only", 10, "n", "", keys_of({'a', ' ', '1', 'b', '2', E}), false, "12", EDIT_DONE},
        {"alpha takes letters only", 10, "a", "", keys_of({'1', 'a', '2', 'B', ' ', E}), false, "aB", EDIT_DONE},
        {"an takes both", 10, "an", "", keys_of({'a', '1', '!', E}), false, "a1", EDIT_DONE},
        {"all takes the blank and punctuation", 10, "all", "", keys_of({' ', 'a', '~', E}), false, " a~", EDIT_DONE},
        {"codes of 80h and more are refused", 10, "all", "", keys_of({0xE9, 0x82, 0xFF, E}), false, "", EDIT_DONE},
        {"control characters are not typed", 10, "all", "", keys_of({0x07, 0x1A, E}), false, "", EDIT_DONE},
        {"a full field needs no Enter", 3, "n", "", keys_of({'1', '2', '3'}), false, "123", EDIT_DONE},
        {"a full initial text: the first key is stored and ends", 3, "all", "abc", keys_of({'x'}), false, "abcx", EDIT_DONE},
        {"a full initial text: Left lets typing replace", 3, "all", "abc", keys_of({KEY_LEFT, 'x'}), false, "abx", EDIT_DONE},
        {"typing overwrites", 10, "all", "abcd", keys_of({KEY_HOME, 'X', E}), false, "Xbcd", EDIT_DONE},
        {"help edit mode starts at the beginning", 10, "all", "hello", keys_of({'J', E}), true, "Jello", EDIT_DONE},
        {"Backspace deletes before the cursor", 10, "all", "abc", keys_of({KEY_LEFT, KEY_BACKSPACE, E}), false, "ac", EDIT_DONE},
        {"Ctrl-Backspace acts as Backspace", 10, "all", "abc", keys_of({KEY_CTRL_BACKSPACE, E}), false, "ab", EDIT_DONE},
        {"Backspace at the start does nothing", 10, "all", "abc", keys_of({KEY_HOME, KEY_BACKSPACE, E}), false, "abc", EDIT_DONE},
        {"Del deletes under the cursor", 10, "all", "abc", keys_of({KEY_HOME, KEY_DEL, E}), false, "bc", EDIT_DONE},
        {"Del at the end does nothing", 10, "all", "abc", keys_of({KEY_DEL, E}), false, "abc", EDIT_DONE},
        {"Ins opens a blank", 10, "all", "abc", keys_of({KEY_HOME, KEY_INS, 'x', E}), false, "xabc", EDIT_DONE},
        {"Ins at the end adds a blank", 10, "all", "ab", keys_of({KEY_INS, E}), false, "ab ", EDIT_DONE},
        {"Ins on a full text does nothing", 5, "all", "abcde", keys_of({KEY_HOME, KEY_INS, E}), false, "abcde", EDIT_DONE},
        {"Right stops at the end", 10, "all", "ab", keys_of({KEY_RIGHT, 'c', E}), false, "abc", EDIT_DONE},
        {"Left stops at the start", 10, "all", "ab", keys_of({KEY_HOME, KEY_LEFT, 'x', E}), false, "xb", EDIT_DONE},
        {"End reaching the last position ends the edit", 3, "all", "abc", keys_of({KEY_HOME, KEY_END}), false, "abc", EDIT_DONE},
        {"Right reaching the last position ends the edit", 3, "all", "abc", keys_of({KEY_HOME, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT}), false, "abc", EDIT_DONE},
        {"Up undoes every edit", 10, "all", "abc", keys_of({KEY_BACKSPACE, KEY_HOME, 'x', 'y', KEY_UP, 'z', E}), false, "abcz", EDIT_DONE},
        {"Down clears", 10, "all", "abc", keys_of({KEY_DOWN, 'q', E}), false, "q", EDIT_DONE},
        {"Down on an empty field goes on", 10, "all", "", keys_of({KEY_DOWN, 'a', E}), false, "a", EDIT_DONE},
        {"Enter on an empty field", 10, "all", "", keys_of({E}), false, "", EDIT_DONE},
        {"Esc hands back the text as edited", 10, "all", "ab", keys_of({KEY_BACKSPACE, KEY_ESC}), false, "a", EDIT_ESCAPE},
        {"Ctrl keys do nothing in normal mode", 10, "all", "ab", keys_of({KEY_CTRL_A, KEY_CTRL_I, KEY_CTRL_Q, KEY_CTRL_R, E}), false, "ab", EDIT_DONE},
        {"Tab is not Ctrl-I", 10, "all", "ab", keys_of({KEY_TAB, E}), true, "ab", EDIT_DONE},
        {"help mode: Up ends, text as edited", 10, "all", "ab", keys_of({'x', KEY_UP}), true, "xb", EDIT_UP},
        {"help mode: Down ends", 10, "all", "ab", keys_of({KEY_DOWN}), true, "ab", EDIT_DOWN},
        {"help mode: Ctrl-A ends", 10, "all", "ab", keys_of({KEY_CTRL_A}), true, "ab", EDIT_CTRL_A},
        {"help mode: Ctrl-I ends", 10, "all", "ab", keys_of({KEY_CTRL_I}), true, "ab", EDIT_CTRL_I},
        {"help mode: Ctrl-Q ends", 10, "all", "ab", keys_of({KEY_CTRL_Q}), true, "ab", EDIT_CTRL_Q},
        {"help mode: Ctrl-R ends", 10, "all", "ab", keys_of({KEY_CTRL_R}), true, "ab", EDIT_CTRL_R},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        Edit edit;
        // An edit that does not end would run out of keys and throw. Catching that here names the
        // row and lets the remaining rows run.
        try {
            edit = run_edit(pc, c.max_length, c.type, c.initial, c.keys, c.help_mode);
        } catch (const OutOfKeys&) {
            ADD_FAILURE() << c.what << ": the edit did not end";
            // The edit was never assigned, so the checks below must be skipped.
            continue;
        }
        EXPECT_STREQ(edit.text, c.result) << c.what;
        EXPECT_EQ(edit.exit, c.exit) << c.what;
        // Together with the catch above this pins the ending to the last key: neither earlier nor
        // later.
        EXPECT_EQ(edit.keys_left, 0) << c.what;
    }
}

TEST(LineEditor, TheScreenShowsTheFieldInWhiteOnBlue) {
    ScriptedPc pc;
    // Dots around the field show which cells the editor writes. Those it leaves alone keep their
    // dots.
    put_text(FIELD_COLUMN, FIELD_ROW, "..........", 7, 0);
    // The hook runs before key n, counted from 0, is acted on. At n == 3 the keys 0 to 2 have
    // taken effect, so each block checks the result of the keys before it.
    pc.host.on_key_read = [&](int n) {
        if (n == 0) {
            EXPECT_EQ(pc.text(FIELD_COLUMN, FIELD_ROW, 6), "abcd..");
            // 0x1F is background 1, blue, with foreground 15, bright white. It covers the four
            // characters of the text, not the ten the field may hold.
            EXPECT_EQ(pc.attribute_of_range(FIELD_COLUMN, FIELD_ROW, 4), 0x1F);
            // The row is in the high byte and the column in the low one. The cursor waits behind
            // "abcd", at column 10 + 4 = 14.
            EXPECT_EQ(cursor_position(), FIELD_ROW << 8 | (FIELD_COLUMN + 4));
        }
        if (n == 3) {   // after Home, Right and Del
            // Del took the 'b' at offset 1 and moved "cd" left. The cell given up at the end must
            // be blanked, or a second 'd' would stay visible.
            EXPECT_EQ(pc.text(FIELD_COLUMN, FIELD_ROW, 6), "acd ..");
            EXPECT_EQ(cursor_position(), FIELD_ROW << 8 | (FIELD_COLUMN + 1));
        }
        if (n == 4) {   // after Ins
            // The blank opens at the cursor, offset 1, and pushes "cd" back to the right, so the
            // text is four characters long again.
            EXPECT_EQ(pc.text(FIELD_COLUMN, FIELD_ROW, 6), "a cd..");
        }
        if (n == 5) {   // after Down
            // Clearing blanks the four cells the text had used and no more; the dots behind them
            // stay.
            EXPECT_EQ(pc.text(FIELD_COLUMN, FIELD_ROW, 6), "    ..");
            EXPECT_EQ(cursor_position(), FIELD_ROW << 8 | FIELD_COLUMN);
        }
        if (n == 6) {   // after Up: the initial text again
            EXPECT_EQ(pc.text(FIELD_COLUMN, FIELD_ROW, 6), "abcd..");
            EXPECT_EQ(cursor_position(), FIELD_ROW << 8 | (FIELD_COLUMN + 4));
        }
    };
    Edit edit = run_edit(pc, 10, "all", "abcd",
                         keys_of({KEY_HOME, KEY_RIGHT, KEY_DEL, KEY_INS, KEY_DOWN, KEY_UP, KEY_ENTER}));
    EXPECT_STREQ(edit.text, "abcd");
}

TEST(LineEditor, ATextAtFullCapacityNeverGrowsPastIt) {
    ScriptedPc pc;
    // One character longer than the limit of 78 passed below, so the cursor starts beyond the
    // position that ends an edit.
    std::string longest(79, 'x');
    // No Enter is scripted, so 'y' must end the edit although there is no room to store it. Unlike
    // the "abcx" row above, the text stays as it was.
    Edit edit = run_edit(pc, 78, "all", longest.c_str(), keys_of({'y'}));
    EXPECT_EQ(std::string(edit.text), longest);
    // Home takes the cursor away from the end, so the edit goes on and Ins has to refuse by
    // itself: a blank put in at the front would push the text to 80 characters.
    edit = run_edit(pc, 78, "all", longest.c_str(), keys_of({KEY_HOME, KEY_INS, KEY_ENTER}));
    EXPECT_EQ(std::string(edit.text), longest);
}

}  // namespace
