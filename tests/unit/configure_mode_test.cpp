// Configure mode: the entry box, the option and choice names screens, the
// settings screen of one choice and the code capture editor, on the virtual
// PC with scripted keys.
#include <gtest/gtest.h>

#include "configure/save_and_load.h"
#include "configure/choice_settings.h"
#include "configure/code_capture.h"
#include "configure/configure_mode.h"
#include "files/configure_file.h"
#include "model/model.h"
#include "screen/screen.h"
#include "support/help_files.h"
#include "support/scripted_pc.h"

using namespace test;

namespace {

// The start is index 4, so a kept option shows as 4. The last character is read as a position:
// "13" and "123" both end in 3 and give index 2. A position past the count falls back to the first
// option, as "6" does with five options and "a" (ten) with nine. "0", "g", "x", the capital "A"
// and an empty answer are no positions and keep option 5.
TEST(ConfigureMode, GotoInTheChoiceNamesTakesTheLastLetterOfAPosition) {
    struct Case {
        const char* answer;
        int option_count;
        int expected;   // 0-based option afterwards; the start is option 5 (index 4)
    } cases[] = {
        {"3", 9, 2},  {"13", 9, 2},  {"a", 9, 0}, {"f", 9, 0},   {"6", 5, 0}, {"5", 5, 4},
        {"x", 9, 4},  {"0", 9, 4},   {"", 9, 4},  {"A", 9, 4},   {"9", 9, 8}, {"g", 9, 4},
        {"123", 9, 2}, {"   1", 9, 0},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        configure.option_count = uint8_t(c.option_count);
        run_state.current_option = 4;
        press_char(pc, 'g');
        answer(pc, c.answer, 4);
        // Esc closes the screen so that run_screen returns true; a script that runs out while a
        // screen still waits for a key makes it return false.
        pc.host.press(KEY_ESC);
        EXPECT_TRUE(run_screen(pc, choice_names_screen)) << c.answer;
        EXPECT_EQ(run_state.current_option, c.expected) << c.answer;
        // Moving between options is not an edit, so the flag must stay 0 even when the goto
        // succeeds.
        EXPECT_EQ(run_state.configure_changed, 0) << c.answer;
    }
}

TEST(ConfigureMode, TheChoiceNamesScreenListsTheOptionsChoicesAndMovesRoundTheEnds) {
    ScriptedPc pc;
    configure.option_count = 3;
    // The counts differ between options 1 and 3, so the listed choices show which option's own
    // count the screen used.
    configure.options[2].choice_count = 2;
    configure.options[0].choice_count = 1;
    ScreenLog log(pc);
    run_state.current_option = 0;
    press_char(pc, 'p');   // to option 3 (two choices)
    press_char(pc, 'n');   // back to option 1 (one choice)
    press_char(pc, 'n');   // option 2
    pc.host.press(KEY_ESC);
    ASSERT_TRUE(run_screen(pc, choice_names_screen));
    // One screen is logged for each key read, taken before the key acts. The four keys thus give
    // option 1, option 3, option 1 again and option 2, and the last entry is what Esc was pressed
    // on.
    ASSERT_EQ(log.screens.size(), 4u);
    const std::string& first = log.screens[0];
    EXPECT_NE(first.find("{1} Choice Name for {Opt-1}"), std::string::npos) << first;
    EXPECT_NE(first.find("<1> Cho1-1"), std::string::npos);
    EXPECT_EQ(first.find("<2> Cho1-2"), std::string::npos);
    for (const char* item : {"<g> (\x02) GOTO", "<p> (\x02) Previous Option", "<n> (\x02) Next Option",
                             "<r> (\x02) Return", "<s> (\x02) Next Step", "{CONFIGURE #2}"})
        EXPECT_NE(first.find(item), std::string::npos) << item;
    EXPECT_NE(log.screens[1].find("{3} Choice Name for {Opt-3}"), std::string::npos);
    EXPECT_NE(log.screens[1].find("<2> Cho3-2"), std::string::npos);
    EXPECT_NE(log.screens[3].find("{2} Choice Name for {Opt-2}"), std::string::npos);
    EXPECT_EQ(run_state.current_option, 1);

    // With one option the moves stay on it.
    ScriptedPc one;
    // With a count of 1 both wraps, from the first back to the last and from the last on to the
    // first, must land on index 0.
    configure.option_count = 1;
    press_char(one, 'p');
    press_char(one, 'n');
    one.host.press(KEY_ESC);
    ASSERT_TRUE(run_screen(one, choice_names_screen));
    EXPECT_EQ(run_state.current_option, 0);
}

// The whole script is queued before the screen runs, so each nested screen must take exactly its
// share of the keys. One key too many or too few in a screen would shift all later answers into
// the wrong field.
TEST(ConfigureMode, RenamingAnOptionAndAChoiceStepByStep) {
    ScriptedPc pc;
    ScreenLog log(pc);
    run_state.current_choice = 2;   // left by the choice menu: kept
    press_char(pc, '2');            // option 2 in #1
    answer(pc, "Mail", 19);
    answer(pc, "m", 2);
    // #2 for option 2 opens at once; its choice 1
    press_char(pc, '1');
    answer(pc, "Inbox", 11);
    answer(pc, "I", 2);
    pc.host.press(KEY_ESC);   // #3 opened for the renamed choice
    pc.host.press(KEY_ESC);   // back in #2
    // In #1 again: the new key picks the option; an empty key answer keeps it.
    press_char(pc, 'M');
    answer(pc, "Mailbox", 19);
    answer(pc, "", 2);
    // The first Esc leaves #2, which opened again after the second rename, and the next one leaves
    // #1.
    pc.host.press(KEY_ESC);
    pc.host.press(KEY_ESC);
    ASSERT_TRUE(run_screen(pc, option_names_screen));
    EXPECT_STREQ(configure.option_names[1], "Mailbox");
    // A new key replaces the one at the option's own position: index 1 of "123456789" becomes "m"
    // and the others keep their digits. The choice keys below change in the same way at index 0.
    EXPECT_STREQ(configure.option_keys, "1m3456789");
    EXPECT_STREQ(configure.options[1].choices[0].name, "Inbox");
    EXPECT_STREQ(configure.options[1].choice_keys, "I23456789");
    EXPECT_EQ(run_state.configure_changed, 1);
    EXPECT_EQ(run_state.current_option, 1);
    EXPECT_EQ(run_state.current_choice, 0);
    EXPECT_TRUE(log.showed("{} Option Names for {Menu Name}"));
    EXPECT_TRUE(log.showed("{2} Option Name for {Menu Name\\Opt-2}"));
    // The 3 is current_choice 2 plus one, still the value set before the script ran. Only picking
    // choice 1 in #2 changes it, which is why the later titles read {2\1}.
    EXPECT_TRUE(log.showed("{2\\3} Select key for {Mail}"));
    EXPECT_TRUE(log.showed("{2\\1} Choice Name for {Mail\\Cho2-1}"));
    EXPECT_TRUE(log.showed("{2\\1} Select key {Mail\\Inbox}"));
    EXPECT_TRUE(log.showed("{2\\1} Settings for {Mail\\Inbox}"));
    EXPECT_TRUE(log.showed("{CONFIGURE #1a}"));
    EXPECT_TRUE(log.showed("{CONFIGURE #2a}"));
    // The tag must be back to the product title once the screens close. One side is a std::string,
    // so the text is compared and not the two pointers.
    EXPECT_EQ(run_state.screen_tag.c_str(), std::string(PRODUCT_TITLE));
    EXPECT_EQ(run_state.run_mode, RUN_NORMAL);
}

// The box is drawn anew after each path closes, so five keys give five screens: box, #3, box, #1,
// box. The starting option of 5 does not survive the Master Screen path, whose title shows option
// 1, while choice index 3 is kept and shows as 4.
TEST(ConfigureMode, TheEntryBoxOpensBothPathsInTheirColoursAndReturnCloses) {
    ScriptedPc pc;
    ScreenLog log(pc);
    run_state.current_option = 5;
    run_state.current_choice = 3;
    press_char(pc, 'm');
    pc.host.press(KEY_ESC);   // leaves #3
    press_char(pc, 's');
    pc.host.press(KEY_ESC);   // leaves #1
    press_char(pc, 'r');
    ASSERT_TRUE(run_screen(pc, enter_configure_mode));
    ASSERT_EQ(log.screens.size(), 5u);
    EXPECT_NE(log.screens[0].find("Switch to configure mode"), std::string::npos);
    EXPECT_NE(log.screens[0].find("<m> (\x02) Master Screen"), std::string::npos);
    EXPECT_NE(log.screens[1].find("{1\\4} Settings for {Opt-1\\Cho1-4}"), std::string::npos);
    EXPECT_NE(log.screens[3].find("{} Option Names for {Menu Name}"), std::string::npos);
    EXPECT_EQ(run_state.run_mode, RUN_NORMAL);
    EXPECT_EQ(run_state.box_colours.foreground, 14);
    EXPECT_EQ(run_state.box_colours.background, 2);
}

// "23" gives option index 1 and choice index 2. A single character serves for both, so "2" gives 1
// and 1. The parts are judged separately: "9" is no option among five but still picks choice index
// 8, and "2x" moves the option although x is no choice. Characters between the first and last are
// ignored, so "1234" gives 0 and 3. Both start at 0, so a 0 can mean that the old value was kept.
TEST(ChoiceSettings, GotoTakesTheOptionFromTheFirstAndTheChoiceFromTheLastCharacter) {
    struct Case {
        const char* answer;
        int option, choice;   // from option 1, choice 1 of five options
    } cases[] = {
        {"23", 1, 2}, {"2", 1, 1}, {"9", 0, 8}, {"2x", 1, 0}, {"", 0, 0}, {"x", 0, 0},
        {"6", 0, 5},  {"52", 4, 1}, {"5a", 4, 0}, {"1234", 0, 3},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        configure.option_count = 5;
        run_state.current_option = 0;
        run_state.current_choice = 0;
        press_char(pc, 'g');
        answer(pc, c.answer, 4);
        pc.host.press(KEY_ESC);
        EXPECT_TRUE(run_screen(pc, choice_settings_screen)) << c.answer;
        EXPECT_EQ(run_state.current_option, c.option) << c.answer;
        EXPECT_EQ(run_state.current_choice, c.choice) << c.answer;
    }
}

// With User input on No, row 7 shows the fixed Code-2 text and row 8 is inactive. On Yes, row 7
// turns into the input type and row 8 into the length, so the same keys 7 and 8 do different
// things before and after the script's "6", "y".
TEST(ChoiceSettings, EveryRowShowsItsValueAndRowsSevenAndEightFollowUserInput) {
    ScriptedPc pc;
    ScreenLog log(pc);
    Choice& choice = configure.options[0].choices[0];
    choice.code_two.set("fixed");
    choice.code_one.text.set("ab\x01");
    choice.action = ACTION_KEYSTROKES;
    choice.show = SHOW_CODE_2;
    press_char(pc, '8');        // does nothing while User input is No
    press_char(pc, '6');
    press_char(pc, 'y');
    press_char(pc, '8');
    answer(pc, "17", 3);       // refused, but counts as a change
    press_char(pc, '8');
    answer(pc, "4", 3);
    press_char(pc, '7');
    press_char(pc, 'n');
    pc.host.press(KEY_ESC);
    ASSERT_TRUE(run_screen(pc, choice_settings_screen));
    // The first screen is drawn before any key is handled, so it shows the values set up above,
    // with User input still No.
    const std::string& first = log.screens[0];
    for (const char* row : {"<1> (\x02) Menu Name\xFF[Menu Name]", "<2> (\x02) Option Name/<Key>\xFF[<1> Opt-1]",
                            "<3> (\x02) Choice Name/<Key>\xFF[<1> Cho1-1]", "<4> (\x02) Show in Main Menu\xFF[Code 2]",
                            "<5> (\x02) Enter Code-1\xFF[ab\x01]", "<6> (\x02) User input Code-2\xFF[No]",
                            "<7> (\x02) Enter Code-2\xFF[fixed]", "<9> (\x02) Enter Code-3",
                            "<a> (\x02) Action\xFF[Keystrokes to Keyboard Buffer]",
                            "{1\\1} Settings for {Opt-1\\Cho1-1}", "{CONFIGURE #3}"})
        EXPECT_NE(first.find(row), std::string::npos) << row;
    // Rows b to r never show a value; row 8 is marked not applicable.
    size_t eight = first.find("<8> (\x01) User input length");
    ASSERT_NE(eight, std::string::npos);
    // A value would appear in brackets after the label, so the absence of "[" in the next 60
    // characters shows that the row has none.
    EXPECT_EQ(first.substr(eight, 60).find('['), std::string::npos);
    for (const char* row : {"<b> (\x02) Option Help Screen", "<r> (\x02) Return", "<n> (\x02) Next Choice"}) {
        size_t at = first.find(row);
        ASSERT_NE(at, std::string::npos) << row;
        EXPECT_EQ(first.substr(at, first.find('\n', at) - at).find('['), std::string::npos) << row;
    }
    // 11 is the length in force before the answer 4 is stored. The log is searched as a whole
    // because this screen is gone by the end.
    EXPECT_TRUE(log.showed("<8> (\x02) User input length\xFF[11]"));
    EXPECT_TRUE(log.showed("{1\\1} Opt-1\\Cho1-1 \xB3 User input Code-2"));
    EXPECT_TRUE(log.showed("{1\\1} Opt-1\\Cho1-1 \xB3 Code-2 max. length"));
    EXPECT_TRUE(log.showed("{1\\1} Opt-1\\Cho1-1 \xB3 Code-2 type"));
    EXPECT_EQ(choice.user_input, 1);
    // 4 and not 17 shows that the refused answer was not stored and that the row still took a new
    // one.
    EXPECT_EQ(choice.input_length, 4);
    EXPECT_EQ(choice.input_type, INPUT_NUMERIC);
    EXPECT_TRUE(log.showed("<7> (\x02) User input type\xFF[Numeric]"));
}

// Each list must close by itself after its key, whether it stores or not, because just one more
// Esc follows to leave the settings screen. That also holds for KEY_LEFT in the Show list.
TEST(ChoiceSettings, ListsStoreOnlyTheirValuesAndAbortOrEscChangesNothing) {
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;
        int show, user_input, action, changed;
    } cases[] = {
        {"show Code 3", {typed_key('4'), typed_key('5')}, SHOW_CODE_3, 0, 0, 1},
        {"show Abort", {typed_key('4'), typed_key('6')}, SHOW_NONE, 0, 0, 0},
        {"show Esc", {typed_key('4'), KEY_ESC}, SHOW_NONE, 0, 0, 0},
        {"show help request", {typed_key('4'), KEY_LEFT}, SHOW_NONE, 0, 0, 0},
        {"user input Return", {typed_key('6'), typed_key('r')}, SHOW_NONE, 0, 0, 0},
        {"action i", {typed_key('a'), typed_key('i')}, SHOW_NONE, 0, ACTION_COMMAND_QUIT, 1},
        {"action g", {typed_key('a'), typed_key('g')}, SHOW_NONE, 0, ACTION_KEYSTROKES, 1},
        {"action Return", {typed_key('a'), typed_key('r')}, SHOW_NONE, 0, 0, 0},
        {"action Esc", {typed_key('a'), KEY_ESC}, SHOW_NONE, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A case that stores a value is followed by ones that expect the defaults, so the table
        // relies on a new ScriptedPc starting from a fresh configure and run_state.
        ScriptedPc pc;
        for (uint16_t key : c.keys) pc.host.press(key);
        pc.host.press(KEY_ESC);
        EXPECT_TRUE(run_screen(pc, choice_settings_screen)) << c.what;
        const Choice& choice = configure.options[0].choices[0];
        EXPECT_EQ(choice.show, c.show) << c.what;
        EXPECT_EQ(choice.user_input, c.user_input) << c.what;
        EXPECT_EQ(choice.action, c.action) << c.what;
        EXPECT_EQ(run_state.configure_changed, c.changed) << c.what;
    }
}

// The last two rows start past the end, at index 7 with five choices. Next then goes to 0, while
// Previous just steps down to 6 and is not pulled back to the last valid index 4.
TEST(ChoiceSettings, PreviousAndNextChoiceGoRoundTheOptionsChoices) {
    struct Case {
        int count, start;
        char key;
        int expected;
    } cases[] = {
        {9, 0, 'p', 8}, {9, 8, 'n', 0}, {1, 0, 'p', 0}, {1, 0, 'n', 0}, {5, 7, 'n', 0}, {5, 7, 'p', 6},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        configure.options[0].choice_count = uint8_t(c.count);
        run_state.current_choice = uint8_t(c.start);
        press_char(pc, c.key);
        pc.host.press(KEY_ESC);
        EXPECT_TRUE(run_screen(pc, choice_settings_screen));
        EXPECT_EQ(run_state.current_choice, c.expected) << c.count << c.key << c.start;
    }
}

// Row b must offer the option's name as search words and row c the choice's name. The two names
// differ, and both have a topic in the help file, so a mix-up would show in the prompt and in the
// editor's title.
TEST(ChoiceSettings, TheHelpScreensOpenTheHelpEditorOnTheNameWithExactHelpOffAfterwards) {
    struct Case {
        char row;
        const char* words;   // what the search words start with
    } cases[] = {{'b', "Mail"}, {'c', "Dir"}};
    for (const Case& c : cases) {
        ScriptedPc pc;
        write_help_file(pc, "T.QDH", {"!!qdh!!", "||Mail||", "Mail goes out.", "||", "||Dir||", "Lists.", "||"});
        run_state.help_file_name.set("T.QDH");
        configure.option_names[0].set("Mail");
        configure.options[0].choices[0].name.set("Dir");
        // Set to 1 beforehand so that the 0 checked at the end proves the screen turned it off.
        run_state.exact_help = 1;
        ScreenLog log(pc);
        int prompt_column = -1;
        // The hook set before this one is kept and called first, so the screen log goes on
        // recording. Reads are counted from 0, so n == 1 is the read at the search prompt, the
        // same moment as log.screens[1].
        pc.host.on_key_read = [&, previous = pc.host.on_key_read](int n) {
            previous(n);
            if (n == 1) prompt_column = cursor_column();
        };
        press_char(pc, c.row);
        pc.host.press(KEY_ENTER);    // the search words as offered
        press_char(pc, 'q');         // QUIT in the help editor
        pc.host.press(KEY_ESC);
        EXPECT_TRUE(run_screen(pc, choice_settings_screen)) << c.row;
        // Must be an ASSERT, since the lines below index screens 1 and 2.
        ASSERT_GE(log.screens.size(), 3u);
        EXPECT_NE(log.screens[1].find("Enter SEARCH WORDS"), std::string::npos) << log.screens[1];
        std::string prompt_line = log.screens[1].substr(log.screens[1].find("Enter: "), 40);
        EXPECT_EQ(prompt_line.substr(7, strlen(c.words)), c.words);
        // The field's cursor stands at its start in help edit mode.
        EXPECT_EQ(prompt_column, int(log.screens[1].find("Enter: ") % 81) + 7);
        EXPECT_NE(log.screens[2].find(std::string("Edit HELP on {") + c.words + "}"), std::string::npos)
            << log.screens[2];
        EXPECT_EQ(run_state.exact_help, 0);
        EXPECT_EQ(run_state.help_edit_mode, 0);
    }
}

// ---- The code capture editor ------------------------------------------------

struct Key {
    uint16_t code;
    uint8_t shift = 0;
};
// These are single bits, so held keys combine by OR: Ctrl, Alt and left Shift together give 0x0E.
constexpr uint8_t LSHIFT = 0x02, CTRL = 0x04, ALT = 0x08;
// Switches special keys on and off in the capture editor. While they are on, Return and Esc are
// recorded instead of ending the editor, so scripts that must finish press this in pairs.
const Key TOGGLE = {KEY_BACKSPACE, LSHIFT};

// Builds a code as if its text had been typed without Shift, each character with its own scan
// code. The loop does not check the length, so the text must fit the arrays; the longest used here
// has 16 characters.
KeyCode code_of(const std::string& text) {
    KeyCode code{};
    code.text.set(text.c_str());
    for (size_t i = 0; i < text.size(); ++i) {
        code.scan_codes[i] = typing_scan(text[i]);
        code.shift_flags[i] = 0;
    }
    return code;
}

// The cursor starts behind the last key, so Del on "abc" gives "ab". Typing overwrites at the
// cursor: "abc", Home, x gives "xbc" with the cursor at 1. Keys that have no character, such as F1
// or Alt-X, come back as \x01, while Return and Esc keep theirs.
TEST(CodeCapture, KeysRecordTypeAndEditTheCode) {
    struct Case {
        const char* what;
        std::string start;
        std::vector<Key> keys;   // Return (special keys off) is added at the end
        std::string text;        // the characters handed back
        std::string status;      // "[cursor/length]" at the end
        int bells;
    } cases[] = {
        {"empty code", "", {}, "", "[0/0]", 0},
        {"typing replaces after Home", "", {{typed_key('a')}, {typed_key('b')}, {typed_key('c')}, {KEY_HOME}, {typed_key('x')}}, "xbc", "[1/3]", 0},
        {"Ins at 0 puts a blank in", "ab", {{KEY_HOME}, {KEY_INS}}, " ab", "[0/3]", 0},
        {"Ins on a full code beeps", "abcdefghijklmnop", {{KEY_HOME}, {KEY_INS}}, "abcdefghijklmnop", "[0/16]", 2},
        {"Del behind the last removes the last", "abc", {{KEY_DEL}}, "ab", "[2/2]", 0},
        {"Del at the cursor", "abc", {{KEY_HOME}, {KEY_DEL}}, "bc", "[0/2]", 0},
        {"Backspace removes before the cursor", "abc", {{KEY_LEFT}, {KEY_BACKSPACE}}, "ac", "[1/2]", 0},
        {"Backspace at 0 does nothing", "abc", {{KEY_HOME}, {KEY_BACKSPACE}}, "abc", "[0/3]", 0},
        {"Right stops behind the last", "ab", {{KEY_HOME}, {KEY_RIGHT}, {KEY_RIGHT}, {KEY_RIGHT}, {KEY_END}}, "ab", "[2/2]", 0},
        {"a full code refuses and beeps for every key", "abcdefghijklmnop",
         {{typed_key('x')}, TOGGLE, {KEY_F1}, TOGGLE, {KEY_LEFT}, {typed_key('y')}}, "abcdefghijklmnoy", "[15/16]", 5},
        {"special keys on: F1 Ctrl-Left Alt-X Return Esc", "",
         {TOGGLE, {KEY_F1}, {key_code(SCAN_CTRL_LEFT), CTRL}, {key_code(typing_scan('x')), ALT}, {KEY_ENTER}, {KEY_ESC}, TOGGLE},
         "\x01\x01\x01\r\x1b", "[5/5]", 0},
        {"a shifted letter is typed", "", {{typed_key('A'), LSHIFT}}, "A", "[1/1]", 0},
        {"special keys off ignore F1 and Tab", "", {{KEY_F1}, {KEY_TAB}}, "", "[0/0]", 0},
        {"Ctrl-Break is not recorded", "", {TOGGLE, {0}, TOGGLE}, "", "[0/0]", 0},
    };
    // The table runs twice because the two results exclude each other: the code is handed back
    // only when Return ends the editor, and the status numbers are read while it is still open.
    for (const Case& c : cases) {
        ScriptedPc pc;
        for (const Key& key : c.keys) pc.host.press(key.code, key.shift);
        // Ends the editor only because each case leaves special keys off; otherwise it would be
        // recorded and run_screen would return false.
        pc.host.press(KEY_ENTER);
        KeyCode result{};
        ASSERT_TRUE(run_screen(pc, [&] { result = capture_code("T", 16, code_of(c.start)); })) << c.what;
        EXPECT_EQ(std::string(result.text), c.text) << c.what;
        EXPECT_EQ(pc.host.bells, c.bells) << c.what;
    }
    // The status numbers, read from the screen while the editor waits.
    for (const Case& c : cases) {
        ScriptedPc pc;
        for (const Key& key : c.keys) pc.host.press(key.code, key.shift);
        ScreenLog log(pc);
        // No Return is queued, so the script runs out inside the editor. That is the expected
        // false, and it leaves the editor's screen in place for the checks.
        EXPECT_FALSE(run_screen(pc, [&] { capture_code("T", 16, code_of(c.start)); }));
        EXPECT_EQ(pc.text(8, 15, int(c.status.size())), c.status) << c.what;
        // The right end of the status row shows the maximum length passed to capture_code,
        // whatever the current length is.
        EXPECT_EQ(pc.text(72, 15, 4), "[16]") << c.what;
    }
}

TEST(CodeCapture, RecordedKeysKeepScanCodeAndShiftStateAndShowAsTokens) {
    ScriptedPc pc;
    for (Key key : {TOGGLE, Key{key_code(SCAN_SHIFT_F1), LSHIFT}, Key{key_code(SCAN_CTRL_LEFT), CTRL},
                    Key{key_code(typing_scan('x')), ALT}, Key{KEY_ENTER}, Key{KEY_ESC}, TOGGLE,
                    Key{typed_key('A'), LSHIFT}})
        pc.host.press(key.code, key.shift);
    ScreenLog log(pc);
    KeyCode code{};
    EXPECT_FALSE(run_screen(pc, [&] { code = capture_code("{1\\1} Opt-1\\Cho1-1 \xB3 Enter Code-1", 16, KeyCode{}); }));
    // The tokens take 7, 11, 7, 8 and 5 columns and the A one more, 39 in all; the three blanks
    // after them show that nothing follows.
    EXPECT_EQ(pc.text(6, 5, 42), "{SH-F1}{CTRL-LEFT}{ALT-X}{RETURN}{ESC}A   ");
    EXPECT_EQ(pc.text(8, 15, 5), "[6/6]");
    // The text starts at column 6 and is 39 columns long, so the cursor stands right behind it at
    // 45, although only six keys are recorded.
    EXPECT_EQ(cursor_column(), 45);
    EXPECT_EQ(cursor_row(), 5);
    EXPECT_NE(pc.row(4).find("{1\\1} Opt-1\\Cho1-1 \xB3 Enter Code-1"), std::string::npos);
    EXPECT_NE(pc.row(16).find("<Shift-Backspace> => Turn special keys ON "), std::string::npos);
    // An attribute is the foreground plus 16 times the background. The opening brace at column 6
    // and the F of F1 at column 10 share background 1 but differ in foreground, 15 against 7.
    EXPECT_EQ(pc.attribute(6, 5), 15 + 16 * 1);
    EXPECT_EQ(pc.attribute(6, 10), 7 + 16 * 1);

    // Handed back: characters, scan codes and the shift state of each key.
    ScriptedPc again;
    for (Key key : {TOGGLE, Key{key_code(SCAN_SHIFT_F1), LSHIFT}, Key{key_code(SCAN_CTRL_LEFT), CTRL}, TOGGLE,
                    Key{typed_key('A'), LSHIFT}, Key{KEY_ENTER}})
        again.host.press(key.code, key.shift);
    ASSERT_TRUE(run_screen(again, [&] { code = capture_code("T", 16, KeyCode{}); }));
    // The literal is split because A is a hex digit and would otherwise be read as part of the \x
    // escape.
    EXPECT_EQ(std::string(code.text), "\x01\x01" "A");
    EXPECT_EQ(code.scan_codes[0], SCAN_SHIFT_F1);
    EXPECT_EQ(code.shift_flags[0], LSHIFT);
    EXPECT_EQ(code.scan_codes[1], SCAN_CTRL_LEFT);
    EXPECT_EQ(code.shift_flags[1], CTRL);
    // A capital has the scan code of the same key as the small letter; only the shift flag and the
    // character tell them apart.
    EXPECT_EQ(code.scan_codes[2], typing_scan('a'));
    EXPECT_EQ(code.shift_flags[2], LSHIFT);
}

// Keys the terminal front end gives on Linux whose names alone would read
// back as other keys, recorded, saved and loaded again: each comes back with
// its scan code and character (the flag byte as the reader makes it, 128
// and the modifiers).
TEST(CodeCapture, EveryRecordedKeyComesBackFromTheSavedFile) {
    ScriptedPc pc;
    const Key keys[] = {{KEY_F11},
                        {KEY_F12},
                        {key_code(SCAN_CTRL_UP), CTRL},
                        {key_code(SCAN_ALT_LEFT), ALT},
                        {KEY_CTRL_TAB, CTRL},
                        {key_code(SCAN_CTRL_LEFT), CTRL},
                        {key_code(SCAN_ALT_1), ALT},
                        {KEY_ESC},
                        {ctrl_letter_key('c'), CTRL},
                        {KEY_SHIFT_TAB, LSHIFT},
                        {KEY_CTRL_ENTER, CTRL}};
    pc.host.press(TOGGLE.code, TOGGLE.shift);
    for (const Key& key : keys) pc.host.press(key.code, key.shift);
    pc.host.press(TOGGLE.code, TOGGLE.shift);
    pc.host.press(KEY_ENTER);
    // A reference into the model, not a copy: the recording is what save_configure writes, and
    // after the load the same name reads the values from the file.
    KeyCode& code = configure.options[0].choices[0].code_one;
    ASSERT_TRUE(run_screen(pc, [&] { code = capture_code("T", 16, KeyCode{}); }));
    // Counts the keys by the text's length, so a character of 0 stored for any key would end the
    // text early and fail here.
    ASSERT_EQ(text_length(code.text), std::size(keys));
    save_configure("C:\\KEYS.QDC");
    // Without this step the recorded values would still stand in the model, and the checks below
    // could pass even if the load left them alone.
    init_model();
    ASSERT_EQ(load_configure("C:\\KEYS.QDC"), 0);
    for (size_t i = 0; i < std::size(keys); ++i) {
        uint8_t character = key_char(keys[i].code);
        SCOPED_TRACE(i);
        EXPECT_EQ(uint8_t(code.text.data[i]), character ? character : SPECIAL_KEY_MARK);
        EXPECT_EQ(code.scan_codes[i], key_scan(keys[i].code));
        // The left Shift bit comes back as both Shift bits, 3, while Ctrl and Alt keep their
        // value. Shift-Tab thus gives 131, a Ctrl key 132, an Alt key 136 and F11 alone 128.
        EXPECT_EQ(code.shift_flags[i], 128 | (keys[i].shift & LSHIFT ? 3 : keys[i].shift));
    }
}

TEST(CodeCapture, LongCodesWrapAtTokenBoundariesAndStoredCodesShowTheirKeyNames) {
    ScriptedPc pc;
    KeyCode code{};
    // Sixteen {CTRL-ALT-SH-RETURN} tokens of 20 columns: three to a row.
    for (int i = 0; i < 16; ++i) {
        code.text.data[i] = '\r';
        code.scan_codes[i] = SCAN_ENTER;
        code.shift_flags[i] = CTRL | ALT | LSHIFT;
    }
    // The characters are written straight into the array, so the end mark is set by hand behind
    // the sixteenth.
    code.text.data[16] = 0;
    code.text.data[3] = 1;
    code.scan_codes[3] = 0;   // a stored key without a scan code shows the name of 0
    EXPECT_FALSE(run_screen(pc, [&] { capture_code("T", 16, code); }));
    // Three tokens fill 60 columns, and the blank in column 61 shows that the fourth moved down
    // whole instead of being split.
    EXPECT_EQ(pc.text(6, 5, 61), "{CTRL-ALT-SH-RETURN}{CTRL-ALT-SH-RETURN}{CTRL-ALT-SH-RETURN} ");
    // This token is 17 columns, so its row holds 17 + 20 + 20 = 57 and still three tokens. The
    // sixteenth key therefore stands alone on row 10, five rows below the first.
    EXPECT_EQ(pc.text(6, 6, 17), "{CTRL-ALT-SH--0-}");
    EXPECT_EQ(pc.text(6, 10, 21), "{CTRL-ALT-SH-RETURN} ");
    EXPECT_EQ(pc.text(6, 11, 20), std::string(20, ' '));
    EXPECT_EQ(pc.text(8, 15, 7), "[16/16]");
}

// The first Return falls between two toggles and becomes part of the code; the second, with
// special keys off again, ends the editor and stores it.
TEST(CodeCapture, TheSettingsScreenStoresTheRecordedCode) {
    ScriptedPc pc;
    ScreenLog log(pc);
    press_char(pc, '5');
    pc.host.type("dir");
    pc.host.press(TOGGLE.code, TOGGLE.shift);
    pc.host.press(KEY_ENTER);
    pc.host.press(TOGGLE.code, TOGGLE.shift);
    pc.host.press(KEY_ENTER);
    press_char(pc, '9');
    // The first Esc leaves the Code-3 editor opened by "9", and the second leaves the settings
    // screen.
    pc.host.press(KEY_ESC);
    pc.host.press(KEY_ESC);
    ASSERT_TRUE(run_screen(pc, choice_settings_screen));
    const KeyCode& code = configure.options[0].choices[0].code_one;
    EXPECT_EQ(std::string(code.text), "dir\r");
    EXPECT_EQ(code.scan_codes[3], SCAN_ENTER);
    EXPECT_EQ(run_state.configure_changed, 1);
    // The tag's letter follows the row: e is the fifth letter for row 5, and i the ninth for row
    // 9.
    EXPECT_TRUE(log.showed("{CONFIGURE #3e}"));
    EXPECT_TRUE(log.showed("{CONFIGURE #3i}"));
    EXPECT_TRUE(log.showed("<5> (\x02) Enter Code-1\xFF[dir\r]"));
}

}  // namespace
