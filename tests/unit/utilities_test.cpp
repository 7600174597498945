// The Utilities menu, the size screens, and the save, load and directory
// dialogs with the file lister, on the virtual PC.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "configure/file_dialogs.h"
#include "configure/utilities.h"
#include "model/model.h"
#include "screen/message_box.h"
#include "screen/screen.h"
#include "support/help_files.h"
#include "support/scripted_pc.h"

using namespace test;
namespace fs = std::filesystem;

namespace {

// Names run from F01.QDC and grow to three digits past 99. The content "x" is no valid configure,
// which is enough where just the names are listed.
void make_files(ScriptedPc& pc, int count) {
    for (int i = 0; i < count; ++i) {
        char name[16];
        snprintf(name, sizeof name, "F%02d.QDC", i + 1);
        write_host_file(pc.directory + "/" + name, "x");
    }
}

// The line of the screen that holds text, or "".
std::string line_with(const std::string& screen, const std::string& text) {
    size_t at = screen.find(text);
    if (at == std::string::npos) return "";
    // On the first line rfind finds no line break and gives npos; adding 1 wraps that to 0, the
    // start of the screen. On a last line without a break, substr stops at the end by itself.
    size_t start = screen.rfind('\n', at) + 1;
    return screen.substr(start, screen.find('\n', at) - start);
}

// The names shown in rows <1> to <9> of a lister screen.
std::vector<std::string> names_shown(const std::string& screen) {
    // The result has nine entries whatever the screen shows; a row without a name, or one that is
    // missing, gives "".
    std::vector<std::string> names;
    for (char row = '1'; row <= '9'; ++row) {
        std::string mark = std::string("<") + row + "> ";
        std::string line = line_with(screen, mark);
        // The mark is four characters long. For a missing row the line is empty and the sum wraps
        // to 3, which is past its end, so the loop below does not run.
        size_t at = line.find(mark) + 4;
        std::string name;
        // A name ends at a blank, at the double or single vertical border of the box, or at the
        // blank-looking character 0xFF.
        while (at < line.size() && line[at] != ' ' && line[at] != '\xBA' && line[at] != '\xB3' && line[at] != '\xFF')
            name += line[at++];
        names.push_back(name);
    }
    return names;
}

// Builds the lister's status line: 0xCD is the double horizontal border, 0x18 the up arrow and
// 0x19 the down arrow. With both arrows the gaps are two border characters wide, with one arrow
// three. For 10, 18, both arrows and 20 the fields read [10-18], [both arrows] and [20].
std::string status(int first, int last, const char* arrows, int count) {
    std::string lines2 = "\xCD\xCD", lines3 = "\xCD\xCD\xCD";
    bool both = std::string(arrows).size() == 2;
    std::string gap = both ? lines2 : lines3;
    return lines2 + "[" + std::to_string(first) + "-" + std::to_string(last) + "]" + gap + "[" + arrows +
           "]" + gap + "[" + std::to_string(count) + "]" + lines3;
}

TEST(FileLister, PagesOfTwentyNamesWithTheirStatusLines) {
    ScriptedPc pc;
    make_files(pc, 20);
    ScreenLog log(pc);
    // One screen is logged for each key, taken before the key acts. From 1-9 the first n goes to
    // 10-18; the second stops at 12-20, the last full page, and the third stays there. Then p goes
    // back nine to 3-11, b to 12-20 and t to 1-9, where p and the unknown x change nothing. q
    // leaves.
    for (char key : {'n', 'n', 'n', 'p', 'b', 't', 'p', 'x', 'q'}) press_char(pc, key);
    PathText pattern;
    pattern.set("*.QDC");
    ListedName picked;
    ASSERT_TRUE(run_screen(pc, [&] { picked = list_files(pattern); }));
    EXPECT_STREQ(picked, "");
    // The lister writes the full path back into the pattern it was given.
    EXPECT_STREQ(pattern, "C:\\*.QDC");
    struct Page {
        int first, last;
        const char* arrows;
    } pages[] = {{1, 9, "\x19"}, {10, 18, "\x18\x19"}, {12, 20, "\x18"}, {12, 20, "\x18"}, {3, 11, "\x18\x19"},
                 {12, 20, "\x18"}, {1, 9, "\x19"}, {1, 9, "\x19"}, {1, 9, "\x19"}};
    // This has to be an ASSERT, as the loop below indexes the log by page number.
    ASSERT_EQ(log.screens.size(), std::size(pages));
    for (size_t i = 0; i < std::size(pages); ++i) {
        const Page& p = pages[i];
        EXPECT_NE(log.screens[i].find(status(p.first, p.last, p.arrows, 20)), std::string::npos)
            << i << "\n" << log.screens[i];
        EXPECT_NE(log.screens[i].find("C:\\*.QDC"), std::string::npos);
    }
    // Every name once over the first, second and last pages.
    std::set<std::string> seen;
    // These pages show 27 rows, of which 12 to 18 appear twice, so a set of 20 means that no name
    // was left out. Going by the set also leaves the order of the listing open.
    for (int i : {0, 1, 2})
        for (const std::string& name : names_shown(log.screens[i])) seen.insert(name);
    EXPECT_EQ(seen.size(), 20u);
    EXPECT_TRUE(seen.count("f01.qdc"));
    for (const char* item : {"<Q>uit", "<T>op", "<B>ottom", "<P>revious", "<N>ext"})
        EXPECT_NE(log.screens[0].find(item), std::string::npos) << item;
}

// Three small lists. A key for an empty row closes the lister with no name, a directory comes back
// with its backslash, and a list without entries still opens a box.
TEST(FileLister, ThreeNamesEmptyRowsDirectoriesAndAnEmptyList) {
    ScriptedPc pc;
    make_files(pc, 2);
    fs::create_directory(pc.directory + "/SUB");
    ScreenLog log(pc);
    press_char(pc, '5');   // a row without a name
    PathText pattern;
    pattern.set("C:\\*.*");
    ListedName picked;
    ASSERT_TRUE(run_screen(pc, [&] { picked = list_files(pattern); }));
    EXPECT_STREQ(picked, "");
    ASSERT_EQ(log.screens.size(), 1u);
    // The down arrow shows although the three names fit on one page.
    EXPECT_NE(log.screens[0].find(status(1, 3, "\x19", 3)), std::string::npos) << log.screens[0];
    std::vector<std::string> names = names_shown(log.screens[0]);
    // The order in which the directory is read is not fixed, so the names are compared as a
    // multiset, which would also show a name listed twice. Files appear in lower case, directories
    // as they are with a backslash behind them.
    std::multiset<std::string> first_three(names.begin(), names.begin() + 3);
    EXPECT_EQ(first_three, (std::multiset<std::string>{"f01.qdc", "f02.qdc", "SUB\\"}));
    for (int row = 3; row < 9; ++row) EXPECT_EQ(names[row], "") << row;

    // The row of the directory hands back its name.
    ScriptedPc one;
    fs::create_directory(one.directory + "/SUB");
    press_char(one, '1');
    // The pattern is set anew for each run because list_files changes it.
    pattern.set("C:\\*.*");
    ASSERT_TRUE(run_screen(one, [&] { picked = list_files(pattern); }));
    EXPECT_STREQ(picked, "SUB\\");

    ScriptedPc none;
    ScreenLog empty(none);
    press_char(none, '1');
    pattern.set("C:\\*.XYZ");
    ASSERT_TRUE(run_screen(none, [&] { picked = list_files(pattern); }));
    EXPECT_STREQ(picked, "");
    // An empty list has its own spacing, with four border characters between the fields and
    // nothing in the first two brackets, so status() cannot build this line.
    EXPECT_NE(empty.screens[0].find("\xCD\xCD\xCD[]\xCD\xCD\xCD\xCD[]\xCD\xCD\xCD\xCD[0]\xCD\xCD\xCD"),
              std::string::npos) << empty.screens[0];
}

TEST(FileLister, APatternWithADriveKeepsItAndThePickedNameGoesBehindIt) {
    ScriptedPc pc;
    make_files(pc, 1);
    run_state.configure_directory.set("C:\\");
    ScreenLog log(pc);
    // "C:*.QDC" has a drive but no backslash. The picked name replaces what follows the colon and
    // gives C:f01.qdc; no directory is slipped in between.
    answer(pc, "C:*.QDC", 45);
    press_char(pc, '1');
    pc.host.press(KEY_ENTER);   // the prompt, now holding C:f01.qdc
    // Abort is enough here: the title of the confirmation box already shows which name would be
    // loaded.
    press_char(pc, 'a');
    ASSERT_TRUE(run_screen(pc, load_configure_dialog));
    EXPECT_TRUE(log.showed("C:*.QDC"));
    EXPECT_TRUE(log.showed("Enter: C:f01.qdc"));
    EXPECT_TRUE(log.showed("Load Configure from [C:f01.qdc]"));
}

TEST(FileLister, KeepsTheFirstHundredAndFiftyNames) {
    ScriptedPc pc;
    make_files(pc, 170);
    // The array has one element more than the limit passed to find_names.
    ListedName names[LISTED_NAMES + 1];
    EXPECT_EQ(find_names("C:\\*.QDC", names, LISTED_NAMES), LISTED_NAMES);
    ScreenLog log(pc);
    press_char(pc, 'b');
    press_char(pc, 'q');
    PathText pattern;
    pattern.set("C:\\*.QDC");
    ASSERT_TRUE(run_screen(pc, [&] { list_files(pattern); }));
    // Of the 170 files 150 are kept, so the bottom page starts at 150 - 8 = 142, and the count
    // shows the names kept, not the files there are.
    EXPECT_NE(log.screens[1].find(status(142, 150, "\x18", 150)), std::string::npos) << log.screens[1];
}

TEST(Sizes, TheOptionCountTakesOneToNineOnly) {
    struct Case {
        const char* typed;
        // 7 is the value set beforehand, so an expected 7 means that the answer was refused and
        // nothing changed. "a5" counts as 5 because the letter is dropped, and "05" because the
        // value decides, not the number of digits. "10" is refused as a whole and not cut to 1.
        int expected;
    } cases[] = {{"5", 5}, {"1", 1}, {"9", 9}, {"0", 7}, {"10", 7}, {"999", 7}, {"", 7}, {"a5", 5}, {"05", 5}};
    for (const Case& c : cases) {
        ScriptedPc pc;
        configure.option_count = 7;
        ScreenLog log(pc);
        answer(pc, c.typed, 3);
        EXPECT_TRUE(run_screen(pc, set_option_count)) << c.typed;
        EXPECT_EQ(configure.option_count, c.expected) << c.typed;
        EXPECT_TRUE(log.showed("Enter Number of Desired Options")) << c.typed;
        EXPECT_TRUE(log.showed("{SIZE #1}")) << c.typed;
        // The tag {SIZE #1} stands while the question is open; afterwards the product title is
        // back, and the configure does not count as changed.
        EXPECT_STREQ(run_state.screen_tag, PRODUCT_TITLE);
        EXPECT_EQ(run_state.configure_changed, 0);
    }
}

TEST(Sizes, ChoiceCountsStayOpenOnAGoodAnswerAndCloseOnAnyOther) {
    struct Case {
        const char* typed;
        int expected;
        bool stays_open;
    } cases[] = {{"3", 3, true}, {"9", 9, true}, {"12", 9, false}, {"0", 9, false}, {"", 9, false}};
    for (const Case& c : cases) {
        ScriptedPc pc;
        configure.option_count = 4;
        ScreenLog log(pc);
        press_char(pc, '2');
        answer(pc, c.typed, 3);
        // After a good answer the list is drawn again and waits for a key that the script does not
        // have, so run_screen gives false. A refused answer closes the screen and gives true.
        bool ended = run_screen(pc, edit_choice_counts);
        EXPECT_EQ(ended, !c.stays_open) << c.typed;
        EXPECT_EQ(configure.options[1].choice_count, c.expected) << c.typed;
        // The key 2 selects the second option, which has index 1.
        EXPECT_EQ(run_state.current_option, 1);
        EXPECT_TRUE(log.showed("{} Edit Number of Choices for Options ")) << c.typed;
        EXPECT_TRUE(log.showed("<2> Opt-2\xFF[9]")) << log.screens[0];
        EXPECT_TRUE(log.showed("Enter Number of Options for {Opt-2}"));
        EXPECT_EQ(log.showed("<5> Opt-5"), false);
        if (c.stays_open) {
            EXPECT_NE(log.screens.back().find("<2> Opt-2\xFF[" + std::to_string(c.expected) + "]"),
                      std::string::npos);
        }
    }
    // The data of options beyond the count stays and shows again.
    ScriptedPc pc;
    // Index 7 is option 8. A count of 5 hides it, and raising the count to 9 must bring it back
    // with its name, so lowering the count may not clear the options above it.
    configure.option_names[7].set("Kept");
    answer(pc, "5", 3);
    ASSERT_TRUE(run_screen(pc, set_option_count));
    answer(pc, "9", 3);
    ScreenLog log(pc);
    // The 9 queued before is read by set_option_count, and this r then closes the list of choice
    // counts.
    press_char(pc, 'r');
    ASSERT_TRUE(run_screen(pc, [] { set_option_count(); edit_choice_counts(); }));
    EXPECT_TRUE(log.showed("<8> Kept"));
}

TEST(Utilities, ExactHelpKeepsTheMenuOpenAndOnlySaveShowsAValue) {
    ScriptedPc pc;
    run_state.configure_directory.set("C:\\MENUS\\");
    run_state.configure_file_name.set("A-RATHER-LONG-NAME-OF-FORTY-FIVE-CHARS.QDC");
    ScreenLog log(pc);
    press_char(pc, 'e');
    press_char(pc, 'r');
    ASSERT_TRUE(run_screen(pc, utilities_menu));
    // Two screens for two keys: e switches the setting and draws the menu again with the new
    // label, and r leaves it.
    ASSERT_EQ(log.screens.size(), 2u);
    EXPECT_NE(log.screens[0].find("<e> (\x02) Exact Help (OFF)"), std::string::npos);
    EXPECT_NE(log.screens[1].find("<e> (\x02) Exact Help (ON)"), std::string::npos);
    EXPECT_NE(log.screens[0].find("<s> (\x02) Save Configure\xFF[C:\\MENUS\\A-RATHER-LONG-NAME-OF-FORTY-FIVE-CHARS.QDC]"),
              std::string::npos) << log.screens[0];
    // Values stand in square brackets, so a single bracket on the whole screen means that no other
    // item shows one.
    EXPECT_EQ(std::count(log.screens[0].begin(), log.screens[0].end(), '['), 1);
    EXPECT_TRUE(log.showed("UTILITIES"));
    EXPECT_EQ(run_state.exact_help, 1);
    EXPECT_EQ(run_state.box_colours.background, 1);
}

TEST(FileDialogs, SaveAsksWhereItWritesAndConfirms) {
    struct Case {
        const char* what;
        const char* directory;
        std::string typed;         // after clearing the prompt; "=" keeps the initial text
        bool exists;               // C:\MENU.QDC there before
        char answer;               // in the confirmation box
        const char* box;           // its title
        const char* host_file;     // what must exist afterwards (host name under C:), or ""
        // True where the save would overwrite a file: that box rings the bell as a warning, the
        // others stay silent.
        bool bell;
    } cases[] = {
        {"a name without extension", "C:\\", "MENU", false, 'c', "Save Configure as [C:\\MENU.qdc]", "MENU.qdc", false},
        {"the initial text unchanged", "C:\\", "=", true, 'c', "[C:\\MENU.QDC] Already Exists. Continue will overwrite.", "MENU.QDC", true},
        {"abort", "C:\\", "NEW", false, 'a', "Save Configure as [C:\\NEW.qdc]", "", false},
        {"Esc in the box", "C:\\", "NEW", false, 0, "Save Configure as [C:\\NEW.qdc]", "", false},
        {"a directory with a full stop", "C:\\MY.CFG\\", "MENU", false, 'c', "Save Configure as [C:\\MY.CFG\\MENU.qdc]", "MY.CFG/MENU.qdc", false},
        {"no name at all", "C:\\", "", false, 'c', "[C:\\] No file name given.", "", false},
        {"a colon without backslash", "C:\\", "D:MENU.QDC", false, 'c', "Save Configure as [D:MENU.QDC]", "", false},
        {"a name too long to go behind the directory", "C:\\DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD\\",
         std::string(45, 'N'), false, 'c', "] Name too long.", "", false},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        fs::create_directory(pc.directory + "/MY.CFG");
        run_state.configure_directory.set(c.directory);
        run_state.configure_file_name.set("MENU.QDC");
        if (c.exists) write_host_file(pc.directory + "/MENU.QDC", "old");
        ScreenLog log(pc);
        // Enter alone takes the prompt's initial text, the directory with MENU.QDC behind it. In
        // the other rows answer() replaces that text.
        if (c.typed == "=")
            pc.host.press(KEY_ENTER);
        else
            answer(pc, c.typed, 45);
        pc.host.press(c.answer ? typed_key(c.answer) : KEY_ESC);
        // Rows that bring no such box leave this Enter unread, and how the run ended is therefore
        // not checked.
        pc.host.press(KEY_ENTER);   // the "Error. Not saved." box, when it comes
        run_screen(pc, save_configure_dialog);
        EXPECT_TRUE(log.showed("<5> Save Current Configure {* or ? = Dir}")) << c.what;
        EXPECT_TRUE(log.showed(c.box)) << c.what << "\n" << log.screens[1];
        EXPECT_EQ(pc.host.bells > 0, c.bell) << c.what;
        if (c.host_file[0]) {
            // For the overwritten file, which held "old", the signature shows that new content
            // arrived; that the file exists would prove nothing.
            EXPECT_EQ(read_host_file(pc.directory + "/" + c.host_file).substr(0, 7), "!!qdc!!") << c.what;
        } else {
            EXPECT_FALSE(fs::exists(pc.directory + "/NEW.qdc")) << c.what;
            // An empty answer with the extension added would make a file called just ".qdc".
            EXPECT_FALSE(fs::exists(pc.directory + "/.qdc")) << c.what;
        }
        // A name with a colon is taken as it stands, without the directory in front. This PC has
        // no drive D:, so the save is confirmed and then fails with a box of its own.
        if (std::string(c.typed).find("D:") == 0) {
            EXPECT_TRUE(log.showed("Error. Not saved.")) << c.what;
        }
    }
}

TEST(FileDialogs, BrowsingPutsThePickedNameIntoThePrompt) {
    ScriptedPc pc;
    run_state.configure_directory.set("C:\\");
    fs::create_directory(pc.directory + "/SUB");
    write_host_file(pc.directory + "/SUB/ONLY.QDC", "x");
    ScreenLog log(pc);
    // An answer with * or ? opens the lister instead of saving, and the pick returns to the
    // prompt, which can be edited further. The script goes round twice: *.* gives C:\SUB\, then
    // *.QDC typed behind it gives C:\SUB\only.qdc, and the third Enter at last asks to save.
    answer(pc, "*.*", 45);
    press_char(pc, '1');            // SUB\, the only entry
    pc.host.type("*.QDC");          // behind C:\SUB\ in the prompt
    pc.host.press(KEY_ENTER);
    press_char(pc, '1');            // only.qdc
    pc.host.press(KEY_ENTER);
    press_char(pc, 'a');            // Abort the save
    ASSERT_TRUE(run_screen(pc, save_configure_dialog));
    EXPECT_TRUE(log.showed("Enter: C:\\SUB\\"));
    EXPECT_TRUE(log.showed("C:\\SUB\\*.QDC"));
    // The lister hands the name over in lower case, yet the file ONLY.QDC is still recognised as
    // existing.
    EXPECT_TRUE(log.showed("[C:\\SUB\\only.qdc] Already Exists."));
}

TEST(FileDialogs, LoadSetsTheNamesOnlyWhenItLoaded) {
    ScriptedPc pc;
    fs::create_directory(pc.directory + "/MENUS");
    write_host_file(pc.directory + "/MENUS/WORK.QDC", "!!qdc!!\r\nMENU=Work\r\n");
    write_host_file(pc.directory + "/NOT.QDC", "hello\r\n");
    struct Case {
        const char* typed;
        char answer;
        const char* boxes[2];
        const char* file_name;
    } cases[] = {
        {"C:\\MENUS\\WORK.QDC", 'c', {"Load Configure from [C:\\MENUS\\WORK.QDC]", "[C:\\MENUS\\WORK.QDC] Configure loaded."}, "WORK.QDC"},
        {"MISSING", 0, {"[C:\\MISSING.qdc] Does Not Exists.", nullptr}, "OLD.QDC"},
        {"NOT", 'c', {"Load Configure from [C:\\NOT.qdc]", "[C:\\NOT.qdc] Not a Configure"}, "OLD.QDC"},
        {"C:\\MENUS\\WORK.QDC", 'a', {"Load Configure from [C:\\MENUS\\WORK.QDC]", nullptr}, "OLD.QDC"},
    };
    for (const Case& c : cases) {
        // The rows share one PC, so the names are put back before each; otherwise WORK.QDC from
        // the first row would still be there in the later ones.
        run_state.configure_directory.set("C:\\");
        run_state.configure_file_name.set("OLD.QDC");
        run_state.help_file_name.set("OLD.QDh");
        ScreenLog log(pc);
        answer(pc, c.typed, 45);
        if (c.answer) press_char(pc, c.answer);
        pc.host.press(KEY_ENTER);
        run_screen(pc, load_configure_dialog);
        // The Enter for a closing box stays unread where no such box comes, as after an abort, and
        // would otherwise answer the next row's prompt.
        pc.host.keys.clear();
        EXPECT_TRUE(log.showed("<4> Load Configure {* or ? = Dir}")) << c.typed;
        for (const char* box : c.boxes)
            if (box) {
                EXPECT_TRUE(log.showed(box)) << c.typed << " " << box;
            }
        EXPECT_STREQ(run_state.configure_file_name, c.file_name) << c.typed;
        if (std::string(c.file_name) == "WORK.QDC") {
            // The help name is the configure name with its last letter replaced by a lower-case h,
            // hence WORK.QDh from WORK.QDC.
            EXPECT_STREQ(run_state.help_file_name, "WORK.QDh");
            EXPECT_STREQ(run_state.configure_directory, "C:\\MENUS\\");
            EXPECT_STREQ(configure.menu_name, "Work");
        } else {
            EXPECT_STREQ(run_state.help_file_name, "OLD.QDh") << c.typed;
        }
    }
}

// The configure files under a host directory, by their paths below it.
std::set<std::string> configure_files(const std::string& directory) {
    std::set<std::string> files;
    for (auto& entry : fs::recursive_directory_iterator(directory)) {
        std::string extension = entry.path().extension();
        // Files that were there before end in .QDC and newly saved ones in .qdc; folding the case
        // finds both. The set keeps the names as they are spelled on the host, so a stray file
        // written under a cut name would show.
        for (char& c : extension) c = char(tolower(c));
        if (entry.is_regular_file() && extension == ".qdc")
            files.insert(fs::relative(entry.path(), directory).string());
    }
    return files;
}

// Names longer than the prompt's 45 characters are never cut: the prompt
// shows their end, Return takes them whole, an edit of the end keeps the
// hidden start, and a name typed anew replaces them.
TEST(FileDialogs, ANameLongerThanThePromptIsTakenWhole) {
    // 39 characters: with "C:\" and the closing backslash the directory has 43 and fits its field
    // of 44, while the path with A-LONG-NAME.QDC has 58 and does not fit the prompt's 45.
    const std::string deep = "DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHH";
    const std::string deep_host = "DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/HHH";
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;   // in the save prompt
        const char* box;
        std::set<std::string> files;   // the configure files afterwards
        std::string written;           // the one of them the save wrote
    };
    // Eight backspaces remove "NAME.QDC" from the visible end, and OTHER then gives A-LONG-OTHER
    // behind the hidden start, with .qdc added. In the last row the Down key empties the prompt
    // first, so nothing of the long path is left in front of C:\NEW.
    const Case cases[] = {
        {"the current path, unchanged", {KEY_ENTER}, "Already Exists.", {deep_host + "/A-LONG-NAME.QDC"},
         deep_host + "/A-LONG-NAME.QDC"},
        {"its end edited", joined({std::vector<uint16_t>(8, KEY_BACKSPACE), typed("OTHER"), {KEY_ENTER}}),
         "A-LONG-OTHER.qdc]", {deep_host + "/A-LONG-NAME.QDC", deep_host + "/A-LONG-OTHER.qdc"},
         deep_host + "/A-LONG-OTHER.qdc"},
        {"a name typed anew", joined({{KEY_DOWN}, typed("C:\\NEW"), {KEY_ENTER}}), "Save Configure as [C:\\NEW.qdc]",
         {deep_host + "/A-LONG-NAME.QDC", "NEW.qdc"}, "NEW.qdc"},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        fs::create_directories(pc.directory + "/" + deep_host);
        write_host_file(pc.directory + "/" + deep_host + "/A-LONG-NAME.QDC", "old");
        run_state.configure_directory.set(("C:\\" + deep + "\\").c_str());
        run_state.configure_file_name.set("A-LONG-NAME.QDC");
        ScreenLog log(pc);
        for (uint16_t key : c.keys) pc.host.press(key);
        press_char(pc, 'c');
        EXPECT_TRUE(run_screen(pc, save_configure_dialog)) << c.what;
        std::string path = "C:\\" + deep + "\\A-LONG-NAME.QDC";
        // Three full stops and the last 42 characters fill the 45 of the prompt.
        EXPECT_TRUE(log.showed("Enter: ..." + path.substr(path.size() - 42))) << c.what;
        EXPECT_TRUE(log.showed(c.box)) << c.what;
        // Comparing the whole set catches a file saved under a shortened name as well as a missing
        // one.
        EXPECT_EQ(configure_files(pc.directory), c.files) << c.what;
        EXPECT_EQ(read_host_file(pc.directory + "/" + c.written).substr(0, 7), "!!qdc!!") << c.what;
    }
}

TEST(FileDialogs, ANamePickedInTheListerIsLoadedWholeThoughLongerThanThePrompt) {
    ScriptedPc pc;
    const std::string deep = "DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGGG";   // C:\ + 36 + \ + *.QDC fills 45
    fs::create_directories(pc.directory + "/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGGG");
    write_host_file(pc.directory + "/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGGG/WORKMENU.QDC",
                    "!!qdc!!\r\nMENU=Deep down\r\n");
    run_state.configure_directory.set("C:\\");
    ScreenLog log(pc);
    answer(pc, "C:\\" + deep + "\\*.QDC", 45);   // 45 characters: ends the edit by itself
    press_char(pc, '1');                          // workmenu.qdc
    pc.host.press(KEY_ENTER);                     // the whole name, shown by its end
    press_char(pc, 'c');
    // Closes the box that reports the configure as loaded.
    pc.host.press(KEY_ENTER);
    EXPECT_TRUE(run_screen(pc, load_configure_dialog));
    std::string path = "C:\\" + deep + "\\workmenu.qdc";
    EXPECT_TRUE(log.showed("Enter: ..." + path.substr(path.size() - 42)));
    EXPECT_TRUE(log.showed("workmenu.qdc] Configure loaded."));
    EXPECT_FALSE(log.showed("Does Not Exists."));
    EXPECT_STREQ(configure.menu_name, "Deep down");
    EXPECT_STREQ(run_state.configure_file_name, "workmenu.qdc");
    // The directory is taken from the full path and not from the shortened text in the prompt.
    EXPECT_STREQ(run_state.configure_directory, ("C:\\" + deep + "\\").c_str());
}

TEST(FileDialogs, APatternThatCannotGoBehindTheCurrentDirectoryIsRefusedNotCut) {
    ScriptedPc pc;
    // The directory fills its field of 44 completely. With the 45 characters of the pattern behind
    // it the path would have 89, too many to list.
    std::string current = std::string(19, 'D') + "\\" + std::string(20, 'E');   // C:\ + 40 + \ is 44
    fs::create_directories(pc.directory + "/" + std::string(19, 'D') + "/" + std::string(20, 'E'));
    vpc::machine().drives.front().current = current;
    PathText pattern;
    pattern.set(("*" + std::string(44, 'x')).c_str());   // 45 characters, the most the prompt takes
    ScreenLog log(pc);
    // This Enter closes the message box; the lister itself does not open, and the picked name
    // stays empty.
    pc.host.press(KEY_ENTER);
    ListedName picked;
    EXPECT_TRUE(run_screen(pc, [&] { picked = list_files(pattern); }));
    EXPECT_TRUE(log.showed("] Name too long."));
    EXPECT_STREQ(picked, "");
}

TEST(FileDialogs, ANameTooLongForTheScreenIsShownByItsEnd) {
    ScriptedPc pc;
    std::string path = "C:\\A-DIRECTORY-NAME-OF-SOME-LENGTH\\AND-A-NAME-OF-FORTY-FIVE-CHARACTERS-ALL.QDC";
    ScreenLog log(pc);
    pc.host.press(KEY_ENTER);
    ASSERT_TRUE(run_screen(pc, [&] { file_message(path.c_str(), " Does Not Exists."); }));
    ASSERT_EQ(log.screens.size(), 1u);
    std::string title = line_with(log.screens[0], "Does Not Exists.");
    // The front of the path is given up, because the file name stands at the end. What remains is
    // 56 characters with the three full stops; with the brackets and the 17 characters of the
    // message the title is 75 wide and fits a row of 80.
    EXPECT_NE(title.find("[...ME-LENGTH\\AND-A-NAME-OF-FORTY-FIVE-CHARACTERS-ALL.QDC] Does Not Exists."),
              std::string::npos) << title;
    EXPECT_NE(log.screens[0].find("<C> Continue"), std::string::npos);
}

TEST(FileDialogs, TheDirectoryDialogListsWhatIsTyped) {
    ScriptedPc pc;
    make_files(pc, 1);
    ScreenLog log(pc);
    pc.host.press(KEY_ENTER);   // an empty answer lists *.*
    press_char(pc, 'q');
    ASSERT_TRUE(run_screen(pc, directory_dialog));
    EXPECT_TRUE(log.showed("Directory {* or ? = List Files}"));
    EXPECT_TRUE(log.showed("C:\\*.*"));
    EXPECT_TRUE(log.showed("<1> f01.qdc"));
}

TEST(Utilities, ReIndexHelpRebuildsTheIndexOrSaysThereIsNoHelpFile) {
    ScriptedPc pc;
    write_help_file(pc, "T.QDH", {"!!qdh!!", "||mail||", "Mail goes out.", "||"});
    run_state.help_file_name.set("T.QDH");
    // An old index lies there already. It does not contain "mail", so finding that word afterwards
    // means that the index was built anew from the help file.
    write_host_file(pc.directory + "/T.qdx", "stale\r\n");
    // One key is enough: re-indexing closes the menu, unlike the exact help switch, which keeps it
    // open.
    press_char(pc, 'i');
    ASSERT_TRUE(run_screen(pc, utilities_menu));
    EXPECT_NE(read_host_file(pc.directory + "/T.qdx").find("mail"), std::string::npos);

    ScriptedPc none;
    run_state.configure_directory.set("C:\\");
    ScreenLog log(none);
    press_char(none, 'i');
    // Without a help file name a message box comes up and needs this Enter. The two checks below
    // tell its text from the message for a file that cannot be read.
    none.host.press(KEY_ENTER);
    ASSERT_TRUE(run_screen(none, utilities_menu));
    EXPECT_TRUE(log.showed("No help file: no configure name given."));
    EXPECT_FALSE(log.showed("Cannot be read."));
}

}  // namespace
