// The choice menu and the actions of choices, observed as a user and the
// program underneath see them: the screen, the printer stream, the keyboard
// buffer and the commands run.
#include <gtest/gtest.h>

#include "menu/choice_actions.h"
#include "menu/popup_menus.h"
#include "model/model.h"
#include "platform/platform.h"
#include "resident/held_keys.h"
#include "screen/screen.h"
#include "support/scripted_pc.h"

using namespace test;

namespace {

constexpr uint8_t CHOICE_ITEMS = 0x1B;       // light cyan on blue
constexpr uint8_t CHOICE_HIGHLIGHT = 0x30;   // black on cyan

KeyCode key_code_of(const std::string& text, const std::vector<uint8_t>& scans = {}) {
    KeyCode code{};
    code.text.set(text.c_str());
    for (size_t i = 0; i < scans.size() && i < KEY_CODE_LENGTH; ++i) code.scan_codes[i] = scans[i];
    return code;
}

Choice& choice_at(int o, int c) { return configure.options[o].choices[c]; }

// The first choice of the first option with these codes and action.
Choice& set_first_choice(uint8_t action, const std::string& one, const std::string& two,
                         const std::string& three) {
    Choice& choice = choice_at(0, 0);
    choice.action = action;
    choice.code_one = key_code_of(one);
    choice.code_two.set(two.c_str());
    choice.code_three = key_code_of(three);
    return choice;
}

void press_all(ScriptedPc& pc, std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys) pc.host.press(k < 0x100 ? key_for_char(char(k)) : k);
}

// Runs the choice menu of an option with the keys; false when it was still
// waiting for a key.
bool pick(ScriptedPc& pc, std::initializer_list<uint16_t> keys, int option = 0) {
    press_all(pc, keys);
    try {
        run_choice_menu(option);
        return true;
    } catch (const OutOfKeys&) {
        return false;
    }
}

// Every cell of the screen, characters and attributes.
std::string whole_screen(ScriptedPc& pc) {
    std::string cells;
    for (int row = 0; row < 25; ++row) cells += pc.row(row) + vpc::screen_attributes(row);
    return cells;
}

// Fills the screen with rows of letters, as a program underneath would.
void fill_screen() {
    for (int row = 0; row < 25; ++row) put_text(0, row, std::string(80, char('a' + row)).c_str(), 7, 0);
}

TEST(ChoiceMenu, ShowsTheOptionsChoicesThenReturnInItsColours) {
    ScriptedPc pc;
    pc.host.on_key_read = [&](int) {
        // W = tag + 4 = 21, left (80 - 21) / 2 = 29; ten rows, top (24 - 10) / 2 = 7.
        EXPECT_EQ(pc.text(29 + 1 + (21 - 5) / 2, 7, 5), "Opt-1");
        for (int k = 0; k < 9; ++k) {
            EXPECT_EQ(pc.text(31, 8 + k, 10), "<" + std::to_string(k + 1) + "> Cho1-" + std::to_string(k + 1));
            EXPECT_EQ(pc.attribute(31, 8 + k), CHOICE_ITEMS);
        }
        EXPECT_EQ(pc.text(31, 17, 10), "<r> Return");
        EXPECT_EQ(pc.attribute_of_range(31, 17, 10), CHOICE_HIGHLIGHT);
        EXPECT_EQ(pc.attribute(29, 7), CHOICE_ITEMS);   // the frame
    };
    EXPECT_FALSE(pick(pc, {}));
    EXPECT_EQ(pc.host.keys_read, 0);
}

TEST(ChoiceMenu, KeyLettersAreTheOptionsChoiceKeysLowerCased) {
    struct Case {
        const char* what;
        const char* keys;
        uint16_t typed;
        int picked;   // -1: no choice
    };
    const Case cases[] = {
        {"an upper-case key letter is typed lower case", "XYZ", 'y', 1},
        {"the first occurrence wins", "xxz", 'x', 0},
        {"r after the choices is Return", "abc", 'r', -1},
        {"a choice lettered r comes first", "arc", 'r', 1},
        {"a missing key letter keeps the later ones in place", "a", 'r', -1},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        configure.options[0].choice_count = 3;
        configure.options[0].choice_keys.set(c.keys);
        for (int k = 0; k < 3; ++k) choice_at(0, k).action = ACTION_KEYSTROKES;
        run_state.current_choice = 7;
        EXPECT_TRUE(pick(pc, {c.typed})) << c.what;
        EXPECT_EQ(run_state.quit_requested, c.picked >= 0) << c.what;
        EXPECT_EQ(run_state.current_choice, c.picked >= 0 ? c.picked : 7) << c.what;
    }
    ScriptedPc blank;
    configure.options[0].choice_count = 3;
    configure.options[0].choice_keys.set("a");
    EXPECT_FALSE(pick(blank, {}));
    EXPECT_TRUE(screen_shows(blank, "< > Cho1-2"));
}

TEST(ChoiceMenu, LeavingWithoutAPickDoesNoActionButStillRefreshesTheShownValue) {
    struct Case {
        const char* what;
        std::initializer_list<uint16_t> keys;
        bool help;
    };
    const Case cases[] = {
        {"Esc", {KEY_ESC}, false},
        {"r", {'r'}, false},
        {"Return on the highlighted Return", {KEY_ENTER}, false},
        {"Right", {KEY_HOME, KEY_RIGHT}, false},
        // Without a configure name the help is a box saying so, closed by Return.
        {"Left asks for help on the highlighted item", {KEY_LEFT, KEY_ENTER}, true},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        for (int k = 0; k < 9; ++k) {
            choice_at(0, k).action = ACTION_PRINTER;
            choice_at(0, k).code_one = key_code_of("x");
        }
        // The current choice was picked last in another option.
        run_state.current_choice = 4;
        choice_at(0, 4).show = SHOW_CHOICE_NAME;
        configure.shown_values[0].set("stale");
        ScreenLog log(pc);
        EXPECT_TRUE(pick(pc, c.keys)) << c.what;
        EXPECT_EQ(vpc::machine().printer_output, "") << c.what;
        EXPECT_EQ(run_state.current_choice, 4) << c.what;
        EXPECT_STREQ(configure.shown_values[0], "Cho1-5") << c.what;
        EXPECT_EQ(log.showed("No help file: no configure name given."), c.help) << c.what;
        if (c.help) {
            EXPECT_STREQ(run_state.help_topic, "Return");   // the item, its label gone
        }
    }
}

TEST(ChoiceMenu, TheShownValueFollowsTheShowSettingOfThePickedChoice) {
    struct Case {
        uint8_t show;
        const char* shown;
    };
    const Case cases[] = {
        {SHOW_NONE, ""}, {SHOW_CHOICE_NAME, "Cho1-3"}, {SHOW_CODE_1, "one"},
        {SHOW_CODE_2, "two"}, {SHOW_CODE_3, "three"},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        Choice& choice = choice_at(0, 2);
        choice.show = c.show;
        choice.code_one = key_code_of("one");
        choice.code_two.set("two");
        choice.code_three = key_code_of("three");
        configure.shown_values[0].set("stale");
        EXPECT_TRUE(pick(pc, {'3'}));
        EXPECT_EQ(run_state.current_choice, 2);
        EXPECT_STREQ(configure.shown_values[0], c.shown) << int(c.show);
    }
}

TEST(ChoiceMenu, TheFirstMenuShowsThePickedChoiceInBrackets) {
    ScriptedPc pc;
    choice_at(1, 1).show = SHOW_CHOICE_NAME;
    press_all(pc, {'2', '2'});
    EXPECT_THROW(show_main_menu(), OutOfKeys);
    EXPECT_TRUE(screen_shows(pc, "<2> Opt-2\xFF[Cho2-2]"));
}

TEST(ChoiceMenu, Code2IsAskedForUnderTheChoicesPathAndUsedInThisPick) {
    struct Case {
        uint8_t type;
        int length;
        const char* typed;
        const char* code_two;
    };
    const Case cases[] = {
        // A numeric field of 11 takes 11 digits and ends by itself.
        {INPUT_NUMERIC, 11, "1a2 34567890123", "12345678901"},
        {INPUT_ALPHA, 16, "ab1 c\r", "abc"},
        {INPUT_BOTH, 16, "a 1-\r", "a 1-"},
        {INPUT_NUMERIC, 3, "\r", "old"},   // Return at once keeps the stored text
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        configure.option_names[0].set("Tools");
        Choice& choice = choice_at(0, 1);
        choice.name.set("Count");
        choice.user_input = 1;
        choice.input_type = c.type;
        choice.input_length = uint8_t(c.length);
        choice.code_one = key_code_of("seq ");
        choice.code_two.set("old");
        choice.code_three = key_code_of(" x");
        choice.action = ACTION_PRINTER;
        ScreenLog log(pc);
        pc.host.press(key_for_char('2'));
        // Down clears the field, unless the stored text is to be kept.
        if (std::string(c.typed) != "\r") pc.host.press(KEY_DOWN);
        pc.host.type(c.typed);
        EXPECT_TRUE(pick(pc, {})) << c.typed;
        ASSERT_GE(log.screens.size(), 2u);
        EXPECT_NE(log.screens[1].find("{1\\2} Tools\\Count \xB3 Input:"), std::string::npos);
        EXPECT_STREQ(choice.code_two, c.code_two);
        EXPECT_EQ(vpc::machine().printer_output, std::string("seq ") + c.code_two + " x");
        EXPECT_EQ(run_state.configure_changed, 0);
    }
}

TEST(ChoiceMenu, AShownCode2IsTheTextFromBeforeTheInput) {
    ScriptedPc pc;
    Choice& choice = choice_at(0, 0);
    choice.show = SHOW_CODE_2;
    choice.user_input = 1;
    choice.input_type = INPUT_BOTH;
    choice.code_two.set("old");
    press_all(pc, {'1', KEY_DOWN, 'n', 'e', 'w', KEY_ENTER});
    EXPECT_TRUE(pick(pc, {}));
    EXPECT_STREQ(configure.shown_values[0], "old");
    EXPECT_STREQ(choice.code_two, "new");
}

TEST(ChoiceActions, NoneDoesNothingAndGoesBack) {
    ScriptedPc pc;
    set_first_choice(ACTION_NONE, "ls", "", "\r");
    EXPECT_TRUE(pick(pc, {'1'}));
    EXPECT_EQ(pc.host.keys_read, 1);
    EXPECT_EQ(run_state.quit_requested, 0);
    EXPECT_TRUE(vpc::keyboard_buffer().empty());
    EXPECT_TRUE(pc.host.commands.empty());
    EXPECT_EQ(vpc::machine().printer_output, "");
}

TEST(ChoiceActions, AReadyPrinterGetsTheThreeCodesWithNothingBetween) {
    for (uint8_t action : {ACTION_PRINTER, ACTION_PRINTER_QUIT}) {
        ScriptedPc pc;
        set_first_choice(action, "Call ", "Ann", " at 3");
        EXPECT_TRUE(pick(pc, {'1'}));
        EXPECT_EQ(vpc::machine().printer_output, "Call Ann at 3");
        EXPECT_EQ(pc.host.bells, 0);
        EXPECT_EQ(pc.host.keys_read, 1);   // no box
        EXPECT_EQ(run_state.quit_requested, action == ACTION_PRINTER_QUIT);
    }
}

TEST(ChoiceActions, APrinterThatIsNotReadyRingsWarnsAndPrintsNothing) {
    struct Case {
        const char* what;
        uint8_t status;
    };
    const Case cases[] = {
        {"busy", 0x10},          {"not selected", 0x80}, {"time-out", 0x91},
        {"I/O error", 0x98},     {"out of paper", 0xB0}, {"nothing set", 0x00},
    };
    for (const Case& c : cases) {
        for (uint8_t action : {ACTION_PRINTER, ACTION_PRINTER_QUIT}) {
            ScriptedPc pc;
            vpc::machine().printer_status = c.status;
            set_first_choice(action, "note", "", "");
            ScreenLog log(pc);
            EXPECT_TRUE(pick(pc, {'1', KEY_ENTER})) << c.what;
            EXPECT_EQ(vpc::machine().printer_output, "") << c.what;
            EXPECT_EQ(pc.host.bells, 1) << c.what;
            ASSERT_EQ(log.screens.size(), 2u) << c.what;
            EXPECT_NE(log.screens[1].find(" Warning "), std::string::npos) << c.what;
            EXPECT_NE(log.screens[1].find("Printer Not ready."), std::string::npos) << c.what;
            EXPECT_NE(log.screens[1].find("press <RETURN> to continue."), std::string::npos) << c.what;
            // The printer-and-quit action quits all the same.
            EXPECT_EQ(run_state.quit_requested, action == ACTION_PRINTER_QUIT) << c.what;
        }
    }
}

TEST(ChoiceActions, ScreenLineBoxesShowTheCodesAndKeepOrGiveBackTheScreen) {
    struct Case {
        uint8_t action;
        int lines;
        bool keep, quit;
    };
    const Case cases[] = {
        {ACTION_LINE_REMOVE_RETURN, 1, false, false},  {ACTION_LINE_REMOVE_QUIT, 1, false, true},
        {ACTION_LINE_KEEP_RETURN, 1, true, false},     {ACTION_LINE_KEEP_QUIT, 1, true, true},
        {ACTION_LINES_REMOVE_RETURN, 3, false, false}, {ACTION_LINES_REMOVE_QUIT, 3, false, true},
        {ACTION_LINES_KEEP_RETURN, 3, true, false},    {ACTION_LINES_KEEP_QUIT, 3, true, true},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        fill_screen();
        std::string before = whole_screen(pc);
        set_first_choice(c.action, "tar czf", " a.tgz", " d");
        // W = tag + 4 = 21, left 29; top (24 - lines) / 2.
        int top = (24 - c.lines) / 2;
        auto shows_box = [&] {
            EXPECT_EQ(pc.text(29 + 1 + (21 - 6) / 2, top, 6), "Cho1-1") << int(c.action);
            if (c.lines == 1) {
                EXPECT_EQ(pc.text(31, top + 1, 15), "tar czf a.tgz d") << int(c.action);
            } else {
                EXPECT_EQ(pc.text(31, top + 1, 7), "tar czf") << int(c.action);
                EXPECT_EQ(pc.text(31, top + 2, 6), " a.tgz") << int(c.action);
                EXPECT_EQ(pc.text(31, top + 3, 2), " d") << int(c.action);
            }
            EXPECT_EQ(pc.attribute(29, top), CHOICE_ITEMS) << int(c.action);
        };
        pc.host.on_key_read = [&](int read) {
            if (read == 1) shows_box();
        };
        EXPECT_TRUE(pick(pc, {'1', 'c'})) << int(c.action);
        EXPECT_EQ(pc.host.keys_read, 2);
        EXPECT_EQ(run_state.quit_requested, c.quit) << int(c.action);
        if (c.keep) {
            shows_box();
        } else {
            EXPECT_EQ(whole_screen(pc), before) << int(c.action);
        }
    }
}

TEST(ChoiceActions, AOneLineBoxOfThreeEmptyCodesShowsAnEmptyLine) {
    ScriptedPc pc;
    set_first_choice(ACTION_LINE_KEEP_RETURN, "", "", "");
    EXPECT_TRUE(pick(pc, {'1', KEY_ENTER}));
    EXPECT_EQ(pc.text(29 + 1 + 7, 11, 6), "Cho1-1");
    EXPECT_EQ(pc.text(30, 12, 20), std::string(20, '\xFF'));
    EXPECT_EQ(pc.character(50, 12), 186);
}

TEST(ChoiceActions, HelpActionsLookUpTheChoiceExactlyAndLeaveExactHelpOff) {
    struct Case {
        uint8_t action;
        bool quit;
    };
    const Case cases[] = {
        {ACTION_HELP_REMOVE_RETURN, false}, {ACTION_HELP_REMOVE_QUIT, true},
        {ACTION_HELP_KEEP_RETURN, false},   {ACTION_HELP_KEEP_QUIT, true},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        Choice& choice = set_first_choice(c.action, "", "", "");
        choice.name.set("Tar recipes");
        run_state.exact_help = 1;   // switched on beforehand
        run_state.help_topic.set("something else");
        // The viewer's box (or its message that the help file is missing) is closed with Esc.
        EXPECT_TRUE(pick(pc, {'1', KEY_ESC, KEY_ESC}));
        EXPECT_STREQ(run_state.help_topic, "Tar recipes");
        EXPECT_EQ(run_state.exact_help, 0);
        EXPECT_EQ(run_state.help_display, 0);
        EXPECT_STREQ(run_state.screen_tag, PRODUCT_TITLE);
        EXPECT_EQ(run_state.quit_requested, c.quit);
        // Quitting puts the cursor at column 1 of row 24.
        EXPECT_EQ(cursor_position() == (24 << 8 | 1), c.quit) << int(c.action);
    }
}

TEST(ChoiceActions, KeystrokesGoIntoTheBufferAsTheProgramUnderneathReadsThem) {
    ScriptedPc pc;
    Choice& choice = set_first_choice(ACTION_KEYSTROKES, "", "42", "");
    // Code 1: "a" typed on its key, then F1, a key without a character.
    choice.code_one = key_code_of(std::string("a") + SPECIAL_KEY_MARK, {0x1E, 0x3B});
    choice.code_three = key_code_of("\r", {0x1C});
    EXPECT_TRUE(pick(pc, {'1'}));
    // Code-2 characters go with scan code 0.
    EXPECT_EQ(vpc::keyboard_buffer(), (std::vector<uint16_t>{0x1E61, 0x3B00, 0x0034, 0x0032, 0x1C0D}));
    EXPECT_EQ(run_state.quit_requested, 1);
}

// The buffer holds 15: the keys past its room are held and follow, in order,
// each once, as the buffer is read empty and topped up.
TEST(ChoiceActions, KeystrokesPastTheBuffersRoomFollowAsItEmpties) {
    struct Case {
        const char* what;
        int waiting;     // keys in the buffer before the action
        size_t pushed;   // of the action's keys, the ones that fit at once
    };
    const Case cases[] = {{"an empty buffer takes 15", 0, 15}, {"ten waiting leave room for 5", 10, 5}};
    const std::string all = "abcdefghijklmnopABCDEFGHIJKLMNOP0123456789012345";
    for (const Case& c : cases) {
        ScriptedPc pc;
        for (int i = 0; i < c.waiting; ++i) store_keystroke(0x10, 'q');
        set_first_choice(ACTION_KEYSTROKES, all.substr(0, 16), all.substr(16, 16), all.substr(32));
        perform_action(0, 0);
        std::vector<uint16_t> buffer = vpc::keyboard_buffer();
        ASSERT_EQ(buffer.size(), 15u) << c.what;
        for (size_t i = 0; i < c.pushed; ++i) EXPECT_EQ(buffer[c.waiting + i], uint8_t(all[i])) << c.what;
        EXPECT_EQ(run_state.quit_requested, 1) << c.what;
        EXPECT_TRUE(top_up_keyboard_buffer()) << c.what << ": a full buffer takes nothing more";
        EXPECT_EQ(vpc::keyboard_buffer(), buffer) << c.what;

        // The program underneath reads a few keys at a time between top-ups.
        std::string typed;
        for (int reads = 0; reads < 100; ++reads) {
            for (int i = 0; i < 4 && key_waiting(); ++i) typed += char(read_key());
            if (!top_up_keyboard_buffer() && !key_waiting()) break;
        }
        EXPECT_EQ(typed, std::string(size_t(c.waiting), 'q') + all) << c.what;
    }
}

TEST(ChoiceActions, AKeystrokeChoiceEndsTheProgramWithTheKeysLeftForTheShell) {
    ScriptedPc pc;
    set_first_choice(ACTION_KEYSTROKES, "ls\r", "", "");
    // From the second menu: both menus close.
    press_all(pc, {'s', '1', '1'});
    show_main_menu();
    EXPECT_EQ(vpc::keyboard_buffer(), (std::vector<uint16_t>{'l', 's', '\r'}));
    EXPECT_EQ(run_state.quit_requested, 0);   // taken by the first menu
}

// The marker box in the bottom right corner: frame from (77, 22) to (79, 24)
// and the face of code 2 in its middle.
bool shows_marker(ScriptedPc& pc) {
    return pc.character(77, 22) == 201 && pc.character(79, 22) == 187 && pc.character(77, 24) == 200 &&
           pc.character(79, 24) == 188 && pc.character(78, 23) == 2 && pc.attribute(78, 23) == CHOICE_ITEMS;
}

TEST(ChoiceActions, ACommandRunsTheThreeCodesThenTheMarkerWaitsForReturnOrEsc) {
    for (uint16_t answer : {KEY_ENTER, KEY_ESC}) {
        ScriptedPc pc;
        fill_screen();
        std::string before = whole_screen(pc);
        set_first_choice(ACTION_COMMAND_RETURN, "ls", " -l", " /tmp");
        int marker_screens = 0;
        pc.host.on_key_read = [&](int read) {
            if (read >= 1) marker_screens += shows_marker(pc);
        };
        // Other keys are read and ignored.
        EXPECT_TRUE(pick(pc, {'1', 'x', KEY_F1, answer}));
        EXPECT_EQ(pc.host.commands, (std::vector<std::string>{"ls -l /tmp"}));
        EXPECT_EQ(marker_screens, 3);
        EXPECT_EQ(run_state.quit_requested, 0);
        // The menus' boxes were closed and the marker gives its cells back.
        EXPECT_EQ(whole_screen(pc), before);
    }
}

TEST(ChoiceActions, ACommandThatQuitsRunsWithoutTheMarker) {
    ScriptedPc pc;
    set_first_choice(ACTION_COMMAND_QUIT, "id", "", "");
    EXPECT_TRUE(pick(pc, {'1'}));
    EXPECT_EQ(pc.host.commands, (std::vector<std::string>{"id"}));
    EXPECT_EQ(pc.host.keys_read, 1);
    EXPECT_EQ(run_state.quit_requested, 1);
}

TEST(ChoiceActions, ACommandEndsAtItsFirstReturn) {
    ScriptedPc pc;
    Choice& choice = set_first_choice(ACTION_COMMAND_QUIT, "", "rest", "more");
    choice.code_one = key_code_of("dir\r", {0x20, 0x17, 0x13, 0x1C});
    EXPECT_TRUE(pick(pc, {'1'}));
    EXPECT_EQ(pc.host.commands, (std::vector<std::string>{"dir"}));
}

TEST(ChoiceActions, NoCommandRunsWhileResident) {
    for (uint8_t action : {ACTION_COMMAND_RETURN, ACTION_COMMAND_QUIT}) {
        ScriptedPc pc;
        run_state.resident = 1;
        set_first_choice(action, "dir", "", "");
        ScreenLog log(pc);
        EXPECT_TRUE(pick(pc, {'1', 'c'}));
        EXPECT_TRUE(pc.host.commands.empty());
        ASSERT_EQ(log.screens.size(), 2u);
        EXPECT_NE(log.screens[1].find("No Available in TSR Mode"), std::string::npos);
        EXPECT_NE(log.screens[1].find("<C> Press RETURN"), std::string::npos);
        // Nothing ran, so no marker and the menus stay.
        EXPECT_EQ(run_state.quit_requested, 0);
    }
}

// Where the platform gives a command a terminal of its own over the screen
// (Linux), it runs from the resident menus as from the program's, marker and all.
TEST(ChoiceActions, ACommandRunsWhileResidentWhereThePlatformAllowsIt) {
    ScriptedPc pc;
    pc.host.resident_commands = true;
    run_state.resident = 1;
    set_first_choice(ACTION_COMMAND_RETURN, "dir", "", "");
    ScreenLog log(pc);
    EXPECT_TRUE(pick(pc, {'1', KEY_ENTER}));
    ASSERT_EQ(pc.host.commands.size(), 1u);
    EXPECT_EQ(pc.host.commands[0], "dir");
    for (const std::string& screen : log.screens)
        EXPECT_EQ(screen.find("No Available in TSR Mode"), std::string::npos);
}

TEST(ChoiceActions, ACommandInterpreterThatCannotStartIsReported) {
    for (uint8_t action : {ACTION_COMMAND_RETURN, ACTION_COMMAND_QUIT}) {
        ScriptedPc pc;
        pc.host.command_starts = false;
        set_first_choice(action, "dir", "", "");
        ScreenLog log(pc);
        EXPECT_TRUE(pick(pc, {'1', KEY_ENTER}));
        EXPECT_EQ(pc.host.bells, 1);
        ASSERT_EQ(log.screens.size(), 2u);   // the warning, and no marker after it
        EXPECT_NE(log.screens[1].find(" Warning "), std::string::npos);
        EXPECT_NE(log.screens[1].find("Command Not Started."), std::string::npos);
        EXPECT_EQ(run_state.quit_requested, action == ACTION_COMMAND_QUIT);
    }
}

// What a choice leaves for after the end of the program: the screen of a box
// or help kept as the menus close stays (only that of a keep & quit action,
// and not while resident, where nothing ends); the command of a command
// choice that quits runs as the program's last act.
TEST(ChoiceActions, KeepAndQuitActionsKeepTheScreenAndAQuittingCommandRunsAtTheEnd) {
    for (bool resident : {false, true}) {
        for (uint8_t action = 0; action < ACTION_COUNT; ++action) {
            ScriptedPc pc;
            run_state.resident = resident;
            set_first_choice(action, "true", "", "");
            for (uint16_t key : {KEY_ENTER, KEY_ENTER, KEY_ESC, KEY_ESC}) pc.host.press(key);
            perform_action(0, 0);
            bool kept = action == ACTION_LINE_KEEP_QUIT || action == ACTION_LINES_KEEP_QUIT ||
                        action == ACTION_HELP_KEEP_QUIT;
            std::string what = std::string(ACTION_LABELS[action]) + (resident ? ", resident" : "");
            EXPECT_EQ(vpc::machine().screen_kept, kept && !resident) << what;
            EXPECT_EQ(pc.host.commands_at_end,
                      action == ACTION_COMMAND_QUIT && !resident ? std::vector<std::string>{"true"}
                                                                 : std::vector<std::string>{})
                << what;
        }
    }
}

}  // namespace
