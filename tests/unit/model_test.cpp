// The default model and the tables of names.
#include <gtest/gtest.h>

#include "model/model.h"

namespace {

TEST(Model, Defaults) {
    init_model();
    EXPECT_STREQ(configure.menu_name, "Menu Name");
    EXPECT_EQ(configure.option_count, 9);
    EXPECT_STREQ(configure.option_keys, "123456789");
    EXPECT_STREQ(configure.option_names[0], "Opt-1");
    EXPECT_STREQ(configure.option_names[8], "Opt-9");
    // The names run on past the nine options in use: index 9 is filled as well, and after the
    // digit 9 the numbering goes on with the letter a.
    EXPECT_STREQ(configure.option_names[9], "Opt-a");
    // Position 11 is the option count plus 2, here 9 + 2, where the second menu has its Hot Key
    // entry. Its text must agree with the hot key's scan code: 68 is 44h, which key_name gives as
    // F10.
    for (int p = 0; p < MENU_POSITIONS; ++p)
        EXPECT_STREQ(configure.shown_values[p], p == 11 ? "F10" : "") << p;
    EXPECT_EQ(configure.hot_key.scan_code, 68);
    EXPECT_EQ(configure.hot_key.mask, 0);
    for (int o = 0; o < MAX_OPTIONS; ++o) {
        const Option& option = configure.options[o];
        EXPECT_EQ(option.choice_count, 9);
        EXPECT_STREQ(option.choice_keys, "123456789");
        for (int c = 0; c < MAX_CHOICES; ++c) {
            const Choice& choice = option.choices[c];
            // For o = 3 and c = 4 this gives Cho4-5. Adding to '1' stays within the digits for
            // indexes 0 to 8.
            std::string name = std::string("Cho") + char('1' + o) + "-" + char('1' + c);
            EXPECT_EQ(std::string(choice.name), name);
            EXPECT_EQ(choice.action, ACTION_NONE);
            EXPECT_EQ(choice.show, SHOW_NONE);
            EXPECT_EQ(choice.user_input, 0);
            EXPECT_EQ(choice.input_type, INPUT_ALPHA);
            EXPECT_EQ(choice.input_length, 11);
            EXPECT_TRUE(choice.code_one.text.empty() && choice.code_two.empty() &&
                        choice.code_three.text.empty());
        }
    }
    EXPECT_EQ(run_state.run_mode, RUN_NORMAL);
    // Compared as a std::string so that the length counts: the default topic is 64 blanks, not an
    // empty text.
    EXPECT_EQ(std::string(run_state.help_topic), std::string(64, ' '));
    EXPECT_STREQ(run_state.screen_tag, "quillDeskKit v1.0");
}

TEST(Model, InitialisingAgainForgetsEveryChange) {
    init_model();
    // An enum field, a text and a run state field are changed, so a second init_model that skipped
    // one of these would be noticed.
    configure.options[4].choices[4].action = ACTION_KEYSTROKES;
    configure.options[4].choices[4].code_one.text.set("abc");
    run_state.quit_requested = 1;
    init_model();
    EXPECT_EQ(configure.options[4].choices[4].action, ACTION_NONE);
    EXPECT_TRUE(configure.options[4].choices[4].code_one.text.empty());
    EXPECT_EQ(run_state.quit_requested, 0);
}

TEST(Model, KeyNames) {
    struct Case {
        uint16_t scan;
        const char* name;
    };
    // The cases sit on the edges of the ranges. F1 to F10 come four times, at 3Bh, 54h, 5Eh and
    // 68h, ten codes each. 8Bh still has a name and 8Ch has none. 1234h must give an empty name,
    // although its low byte 34h alone would give ">".
    const Case cases[] = {
        {0x00, "-0-"}, {0x01, "ESC"}, {0x0E, "BKSP"}, {0x1C, "RETURN"}, {0x2B, "\\"},
        {0x33, "<"}, {0x34, ">"}, {0x39, "SP"}, {0x3B, "F1"}, {0x44, "F10"}, {0x47, "HM"},
        {0x4A, "-?-"}, {0x53, "DEL"}, {0x54, "F1"}, {0x5D, "F10"}, {0x5E, "F1"}, {0x67, "F10"},
        {0x68, "F1"}, {0x71, "F10"}, {0x72, "-1-"}, {0x77, "HM"}, {0x78, "1"}, {0x81, "0"},
        {0x84, "PGUP"}, {0x85, "-4-"}, {0x88, "-8-"}, {0x8B, "-b-"}, {0x8C, ""}, {0xFF, ""},
        {0x1234, ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(key_name(c.scan), c.name) << std::hex << c.scan;
}

TEST(Model, ValueListLabels) {
    // The enum values index these tables directly, so a value added to an enum needs its text at
    // the same place.
    EXPECT_STREQ(ACTION_LABELS[ACTION_KEYSTROKES], "Keystrokes to Keyboard Buffer");
    EXPECT_STREQ(ACTION_LABELS[ACTION_COMMAND_QUIT], "Code as DOS Command (quit)");
    EXPECT_STREQ(SHOW_KIND_LABELS[SHOW_CODE_3], "Code 3");
    EXPECT_STREQ(INPUT_TYPE_CODES[INPUT_BOTH], "all");
    EXPECT_STREQ(INPUT_TYPE_CODES[INPUT_NUMERIC], "n");
    EXPECT_EQ(POSITION_LETTERS[9], 'a');
    EXPECT_EQ(POSITION_LETTERS[18], '.');
}

}  // namespace
