// The hot key dialog: the shift key, then the function key's number.
#include <gtest/gtest.h>

#include "menu/hot_key.h"
#include "menu/popup_menus.h"
#include "model/model.h"
#include "support/scripted_pc.h"

using namespace test;

namespace {

// Slot option_count + 2 of the shown values holds the hot key's name. The reference is taken anew
// at each call, so a check after set_hot_key reads the name as it then stands.
const Text<16>& display_name() { return configure.shown_values[configure.option_count + 2]; }

TEST(HotKey, TheDialogSetsScanCodeMaskAndDisplayNameOrChangesNothing) {
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;   // characters typed, or key codes
        int scan_code, mask;          // -1: unchanged (68, 0, "F10")
        const char* name;
    };
    // Down clears the number field, which starts with the digits of "F10".
    const Case cases[] = {
        {"RShift and 10", {'1', KEY_DOWN, '1', '0', KEY_ENTER}, 68, 0x21, "RShift-F10"},
        {"LShift and 1", {'2', KEY_DOWN, '1', KEY_ENTER}, 59, 0x22, "LShift-F1"},
        {"Ctrl and 5", {'3', KEY_DOWN, '5', KEY_ENTER}, 63, 0x24, "Ctrl-F5"},
        {"Alt and 11", {'4', KEY_DOWN, '1', '1', KEY_ENTER}, 87, 0x28, "Alt-F11"},
        {"None and 12", {'5', KEY_DOWN, '1', '2', KEY_ENTER}, 88, 0, "F12"},
        {"010 is F10, named as typed; three digits end the field", {'5', KEY_DOWN, '0', '1', '0'}, 68, 0, "F010"},
        {"the starting digits, taken with Return", {'3', KEY_ENTER}, 68, 0x24, "Ctrl-F10"},
        {"Esc in the number field is no cancel", {'4', KEY_ESC}, 68, 0x28, "Alt-F10"},
        {"0 changes nothing", {'1', KEY_DOWN, '0', KEY_ENTER}, -1, -1, nullptr},
        {"13 changes nothing", {'1', KEY_DOWN, '1', '3', KEY_ENTER}, -1, -1, nullptr},
        {"an empty answer changes nothing", {'1', KEY_DOWN, KEY_ENTER}, -1, -1, nullptr},
        {"Abort changes nothing", {'a'}, -1, -1, nullptr},
        {"Return on the highlighted Abort changes nothing", {KEY_ENTER}, -1, -1, nullptr},
        {"Esc changes nothing", {KEY_ESC}, -1, -1, nullptr},
        // The help comes at once: without a configure name, a box saying so.
        {"a help request changes nothing", {KEY_LEFT, KEY_ENTER}, -1, -1, nullptr},
    };
    // A new ScriptedPc for each row keeps one row's hot key out of the next, since the unchanged
    // rows expect 68, 0 and "F10" again.
    for (const Case& c : cases) {
        ScriptedPc pc;
        for (uint16_t key : c.keys) pc.host.press(key < 0x100 ? key_for_char(char(key)) : key);
        set_hot_key();
        // An empty queue shows that the dialog took the whole script. The 010 row has no Enter, so
        // its third digit must end the field by itself.
        EXPECT_TRUE(pc.host.keys.empty()) << c.what;
        // F1 to F10 are 58 plus the number, so 5 gives 63. The rows for 11 and 12 expect 87 and
        // 88, which is 76 plus the number.
        EXPECT_EQ(configure.hot_key.scan_code, c.scan_code < 0 ? 68 : c.scan_code) << c.what;
        EXPECT_EQ(configure.hot_key.mask, c.mask < 0 ? 0 : c.mask) << c.what;
        EXPECT_STREQ(display_name(), c.name ? c.name : "F10") << c.what;
        // This holds for the rows that set a new key as well: set_hot_key leaves the flag at 0.
        EXPECT_EQ(run_state.configure_changed, 0) << c.what;
    }
}

TEST(HotKey, TheBoxesAndTheNumberFieldsStartingDigits) {
    ScriptedPc pc;
    // Only the name is set to F7, not the scan code, so the 7 in the number field must come from
    // the digits of the shown name.
    configure.shown_values[configure.option_count + 2].set("RShift-F7");
    ScreenLog log(pc);
    pc.host.press(key_for_char('5'));
    pc.host.press(KEY_ENTER);
    set_hot_key();
    // One screen for each box. The test stops here on another count, because the checks below
    // index both screens.
    ASSERT_EQ(log.screens.size(), 2u);
    for (const char* item : {"<K> Hot Key (Special Key)", "<1> RShift", "<2> LShift", "<3> Ctrl",
                             "<4> Alt", "<5> None", "<A> Abort"})
        EXPECT_NE(log.screens[0].find(item), std::string::npos) << item;
    EXPECT_NE(log.screens[1].find("<K> Hot Key (Function Key Number 1 - 12)"), std::string::npos);
    EXPECT_NE(log.screens[1].find("Enter: 7"), std::string::npos);
    EXPECT_EQ(configure.hot_key.scan_code, 65);
    EXPECT_STREQ(display_name(), "F7");
}

TEST(HotKey, TheSecondMenuShowsTheNewNameAtOnce) {
    ScriptedPc pc;
    for (uint16_t key : {typed_key('s'), typed_key('h'), typed_key('3'), KEY_DOWN, typed_key('5'), KEY_ENTER})
        pc.host.press(key);
    // Once the last scripted key is used up, the menu's next read throws OutOfKeys. That is how
    // the test gets out of the menu loop, with the redrawn menu still on the screen.
    EXPECT_THROW(show_main_menu(), OutOfKeys);
    EXPECT_NE(pc.row(17).find("<h> (\x02) Hot Key\xFF[Ctrl-F5]"), std::string::npos) << pc.row(17);
}

}  // namespace
