// Help edit mode of the viewer, the help edit window and the changes it
// starts: delete, replace, insert after and before, append, each with its
// confirmation box; the new help file goes in place only when written whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "files/help_file.h"
#include "help/help_editing.h"
#include "help/help_viewer.h"
#include "platform/vpc/dos_files.h"
#include "support/help_files.h"

using namespace test;
namespace fs = std::filesystem;

namespace {

constexpr uint16_t KEY_E = typed_key('e'), KEY_D = typed_key('d'), KEY_F = typed_key('f'),
                   KEY_Q = typed_key('q'), KEY_C = typed_key('c'), KEY_A = typed_key('a'),
                   KEY_B = typed_key('b'), KEY_R = typed_key('r');

// The viewer in help edit mode, as the configure screens start it.
bool run_editor(ScriptedPc& pc, const char* topic, const std::vector<uint16_t>& keys) {
    run_state.help_edit_mode = 1;
    run_state.help_topic.set(topic);
    run_state.help_file_name.set("T.QDH");
    bool ended = run_viewer(pc, "T.QDH", keys);
    run_state.help_edit_mode = 0;
    return ended;
}

std::string help_file(ScriptedPc& pc) { return read_host_file(pc.directory + "/T.QDH"); }
std::string index_file(ScriptedPc& pc) { return read_host_file(pc.directory + "/T.qdx"); }

std::vector<std::string> files_in(const std::string& directory) {
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> NEW_HELP_FILE = {"!!qdh!!", "!!qdh!!", "||", "||qdhmark||", "||",
                                                " ", " ", "||top||", "||", " ", " ", ""};

TEST(HelpEditMode, TheBoxHoldsSixteenLinesAndOffersEditFindDeleteQuit) {
    ScriptedPc pc;
    write_help_file(pc, "T.QDH", {"!!qdh!!", "||mail||", "Mail goes out.", "||"});
    std::string tag;
    pc.host.on_key_read = [&](int) { tag = run_state.screen_tag.c_str(); };
    EXPECT_FALSE(run_editor(pc, "mail", {}));
    EXPECT_EQ(tag, " e=EDIT \xB3" "f=FIND \xB3 d=DELETE \xB3 q=QUIT");
    // 16 lines: the box runs from row 4 to row 21, as wide as the 58 blanks make it.
    int left = (80 - 63) / 2;
    EXPECT_EQ(pc.character(left, 4), 0xC9);
    EXPECT_EQ(pc.character(left + 63, 4), 0xBB);
    EXPECT_NE(pc.row(4).find("Edit HELP on {mail}"), std::string::npos);
    EXPECT_EQ(pc.text(left + 2, 5, 6), "{mail}");
    EXPECT_EQ(pc.text(left + 2, 6, 14), "Mail goes out.");
    for (int line = 2; line <= 13; ++line) EXPECT_EQ(pc.character(left + 2, 5 + line), 0xFF) << line;
    EXPECT_EQ(pc.text(left + 2, 19, 58), std::string(58, ' '));
    EXPECT_EQ(pc.text(left + 2, 20, 2), "||");
    EXPECT_EQ(pc.character(left + 63, 20), 0xBA);
    EXPECT_EQ(pc.character(left, 21), 0xC8);
    EXPECT_NE(pc.row(21).find("q=QUIT"), std::string::npos);
    EXPECT_STREQ(help_lines[3], "\xFF");

    // q quits like Esc; Enter at once picks the closing line and goes on
    // searching, which here finds nothing more.
    for (uint16_t key : {KEY_Q, uint16_t(KEY_ESC), uint16_t(KEY_ENTER)}) {
        ScriptedPc again;
        write_help_file(again, "T.QDH", {"!!qdh!!", "||mail||", "Mail goes out.", "||"});
        EXPECT_TRUE(run_editor(again, "mail", {key})) << key;
        EXPECT_EQ(vpc::open_file_count(), 0);
    }
}

// The change a window's exit starts, on a file whose lines outside the
// section shown hold anything at all.
TEST(HelpEditing, EachChangeLeavesTheFileAsItShould) {
    const std::string before = "!!qdh!!\r\njunk before\n\x07odd\rline\r\n||one||\r\nfirst\r\n||\r\nbetween\r\n";
    const std::string section = "||two||\r\nsecond a\r\nsecond b\r\n||\r\n";
    const std::string after = "junk after\nno line end";
    const std::string edited = "||two||\r\nsecond A\r\nsecond b\r\n||\r\n";
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;   // after e (EDIT) and the typing on line 1, or instead of them
        std::string file;
        const char* title;            // of the confirmation box
    };
    const std::vector<uint16_t> edit = joined({{KEY_E}, typed("second A")});
    const Case cases[] = {
        {"replace", joined({edit, {KEY_CTRL_R, KEY_C}}), before + edited + after, "Replace {two} in Help File"},
        {"insert after", joined({edit, {KEY_CTRL_I, KEY_A}}), before + section + edited + after,
         "Insert {two} in Help File"},
        {"insert before", joined({edit, {KEY_CTRL_I, KEY_B}}), before + edited + section + after,
         "Insert {two} in Help File"},
        {"append: the last line gets its line end first", joined({edit, {KEY_CTRL_A, KEY_C}}),
         before + section + after + "\r\n" + edited + " \r\n \r\n", "Append {two} to Help File"},
        {"delete", {KEY_D, KEY_C}, before + after, "Delete {two} from Help File"},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        use_drive_c_directories();
        write_host_file(pc.directory + "/T.QDH", before + section + after);
        reindex_help("T.QDH");
        ScreenLog log(pc);
        EXPECT_TRUE(run_editor(pc, "two", c.keys)) << c.what;
        EXPECT_EQ(help_file(pc), c.file) << c.what;
        EXPECT_TRUE(log.showed(c.title)) << c.what;
        // Re-indexed, and the temporary file holds a copy of the new file.
        write_host_file(pc.directory + "/COPY.QDH", help_file(pc));
        reindex_help("COPY.QDH");
        EXPECT_EQ(index_file(pc), read_host_file(pc.directory + "/COPY.qdx")) << c.what;
        if (std::string(c.what).rfind("append", 0) != 0) {
            EXPECT_EQ(read_host_file(pc.directory + "/qdk.qdt"), c.file) << c.what;
        }
        EXPECT_EQ(vpc::open_file_count(), 0) << c.what;
        std::vector<std::string> files = {"COPY.QDH", "COPY.qdx", "T.QDH", "T.qdx"};
        if (std::string(c.what).rfind("append", 0) != 0) files.push_back("qdk.qdt");
        EXPECT_EQ(files_in(pc.directory), files) << c.what;
    }
}

TEST(HelpEditing, EveryWayOutOfAConfirmationBoxChangesNothing) {
    const std::vector<std::string> file = {"!!qdh!!", "||two||", "second a", "second b", "second c", "||"};
    const std::vector<uint16_t> edit = joined({{KEY_E}, typed("second A")});
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;
    };
    const Case cases[] = {
        {"replace, Esc", joined({edit, {KEY_CTRL_R, KEY_ESC}})},
        {"replace, a (Abort)", joined({edit, {KEY_CTRL_R, KEY_A}})},
        {"replace, Enter on the last item", joined({edit, {KEY_CTRL_R, KEY_ENTER}})},
        {"insert, q", joined({edit, {KEY_CTRL_I, KEY_Q}})},
        {"insert, Enter on the last item", joined({edit, {KEY_CTRL_I, KEY_ENTER}})},
        {"insert, the Right arrow", joined({edit, {KEY_CTRL_I, KEY_RIGHT}})},
        {"append, Esc", joined({edit, {KEY_CTRL_A, KEY_ESC}})},
        {"delete, Esc", {KEY_D, KEY_ESC}},
        {"delete, the Left arrow", {KEY_D, KEY_LEFT}},
        {"the edit window, Esc", joined({edit, {KEY_ESC}})},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        write_help_file(pc, "T.QDH", file);
        std::string index = index_file(pc);
        // The viewer goes on after a stop: the search runs on and ends.
        EXPECT_TRUE(run_editor(pc, "two", c.keys)) << c.what;
        EXPECT_EQ(help_file(pc), help_text(file)) << c.what;
        EXPECT_EQ(index_file(pc), index) << c.what;
        EXPECT_FALSE(fs::exists(pc.directory + "/qdk.qdt")) << c.what;
        EXPECT_EQ(vpc::open_file_count(), 0) << c.what;
    }
}

TEST(HelpEditing, DeletingTheTopOfANewHelpFileLeavesTenLines) {
    ScriptedPc pc;
    write_help_file(pc, "T.QDH", NEW_HELP_FILE);
    EXPECT_TRUE(run_editor(pc, "top", {KEY_D, KEY_C}));
    EXPECT_EQ(help_file(pc), help_text({"!!qdh!!", "!!qdh!!", "||", "||qdhmark||", "||", " ", " ", " ", " ", ""}));
    EXPECT_EQ(index_file(pc), "qdhmark\r\n22\r\n \r\n \r\n");
}

TEST(HelpEditing, TheNewSectionsLines) {
    struct Case {
        const char* what;
        std::vector<std::string> section;   // text lines of the section shown
        std::vector<uint16_t> keys;         // in the edit window, before Ctrl-R and c
        std::vector<std::string> written;   // the section as replaced
        const char* index;
    };
    const std::vector<uint16_t> del5(5, KEY_DEL);
    const Case cases[] = {
        {"an empty line goes, a line of one blank stays", {"", " ", "x"}, {},
         {"||key||", " ", "x", "||"}, "key\r\n9\r\n \r\n \r\n"},
        {"a cleared key line gives four bars, which no index entry points to", {"x"},
         joined({{KEY_UP}, del5}), {"||||", "x", "||"}, " \r\n \r\n"},
        {"a key line cut to one character too", {"x"}, joined({{KEY_UP, KEY_DEL, KEY_DEL, KEY_DEL, KEY_DEL}}),
         {"||||", "x", "||"}, " \r\n \r\n"},
        {"a changed key line gives the key", {"x"}, joined({{KEY_UP}, typed("{new}")}), {"||new||", "x", "||"},
         "new\r\n9\r\n \r\n \r\n"},
        {"lines typed with bars become closing and marker lines", {"x"},
         joined({typed("||"), {KEY_DEL, KEY_ENTER}, typed("||more||")}), {"||key||", "||", "||more||", "||"},
         "key\r\n9\r\nmore\r\n22\r\n \r\n \r\n"},
        {"trailing blanks stay", {"x"}, typed("ab  "), {"||key||", "ab  ", "||"}, "key\r\n9\r\n \r\n \r\n"},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        std::vector<std::string> file = {"!!qdh!!", "||key||"};
        file.insert(file.end(), c.section.begin(), c.section.end());
        file.push_back("||");
        write_help_file(pc, "T.QDH", file);
        EXPECT_TRUE(run_editor(pc, "key", joined({{KEY_E}, c.keys, {KEY_CTRL_R, KEY_C}}))) << c.what;
        std::vector<std::string> expected = {"!!qdh!!"};
        expected.insert(expected.end(), c.written.begin(), c.written.end());
        EXPECT_EQ(help_file(pc), help_text(expected)) << c.what;
        EXPECT_EQ(index_file(pc), c.index) << c.what;
    }
}

TEST(HelpEditWindow, UpReachesTheKeyLineWithABeepAndEnterStopsOnTheLastTextLine) {
    ScriptedPc pc;
    write_help_file(pc, "T.QDH", {"!!qdh!!", "||key||", "one", "||"});
    // Up from line 1 is the key line, with a beep; a second Up stays there.
    std::vector<uint16_t> keys = joined({{KEY_E, KEY_UP, KEY_UP}, typed("{Printer}")});
    keys.push_back(KEY_ENTER);   // to line 1
    for (int i = 1; i < 13; ++i) keys.push_back(KEY_ENTER);   // on to line 13
    keys.push_back(KEY_ENTER);   // stays on 13
    keys.push_back(key_for_char('Z'));
    keys.insert(keys.end(), {KEY_CTRL_A, KEY_C});
    EXPECT_TRUE(run_editor(pc, "key", keys));
    EXPECT_EQ(pc.host.bells, 1);
    EXPECT_EQ(help_file(pc), help_text({"!!qdh!!", "||key||", "one", "||", "||Printer||", "one", "Z", "||", " ", " "}));
    EXPECT_EQ(index_file(pc), "key\r\n9\r\nPrinter\r\n27\r\n \r\n \r\n");

    // The window: its title, the lines, the window's command line.
    ScriptedPc shown;
    write_help_file(shown, "T.QDH", {"!!qdh!!", "||key||", "one", "||"});
    std::string screen;
    std::string tag;
    shown.host.on_key_read = [&](int n) {
        if (n != 1) return;
        for (int row = 0; row < 25; ++row) screen += shown.row(row) + "\n";
        tag = run_state.screen_tag.c_str();
    };
    EXPECT_FALSE(run_editor(shown, "key", {KEY_E}));
    EXPECT_EQ(tag, " Ctrl-A=Append \xB3" "Ctrl-I=INSERT \xB3 Ctrl-R=REPLACE \xB3 ESC=QUIT");
    EXPECT_NE(screen.find("Edit HELP on {key}"), std::string::npos);
    EXPECT_NE(screen.find("Ctrl-R=REPLACE"), std::string::npos) << "in the bottom frame";
    EXPECT_EQ(cursor_position(), (6 << 8) | ((80 - 63) / 2 + 2)) << "on line 1's first character";
    EXPECT_EQ(cursor_shape(), 0x0608) << "the normal cursor";
}

TEST(HelpEditing, NoHelpOffersToAddASectionInCapitals) {
    ScriptedPc pc;
    write_help_file(pc, "T.QDH", NEW_HELP_FILE);
    ScreenLog log(pc);
    std::string tag;
    pc.host.on_key_read = [&](int n) {
        if (n == 0) tag = run_state.screen_tag.c_str();
    };
    std::vector<uint16_t> keys = joined({{KEY_A}, typed("Press P."), {KEY_CTRL_A, KEY_C}});
    EXPECT_TRUE(run_editor(pc, "Printer", keys));
    EXPECT_EQ(tag, " No Help");
    EXPECT_EQ(help_file(pc),
              help_text(NEW_HELP_FILE) + help_text({"||PRINTER||", "Press P.", "||", " ", " "}));
    EXPECT_EQ(index_file(pc), "qdhmark\r\n22\r\ntop\r\n45\r\nPRINTER\r\n66\r\n \r\n \r\n");

    // The box, and what Return, Esc and the Left arrow do there: nothing.
    for (uint16_t key : {KEY_R, uint16_t(KEY_ESC), uint16_t(KEY_ENTER), uint16_t(KEY_LEFT)}) {
        ScriptedPc again;
        write_help_file(again, "T.QDH", NEW_HELP_FILE);
        ScreenLog boxes(again);
        EXPECT_TRUE(run_editor(again, "Printer", {key})) << key;
        EXPECT_TRUE(boxes.showed("No help on {PRINTER}"));
        EXPECT_TRUE(boxes.showed("<a> (\x02) Add help"));
        EXPECT_TRUE(boxes.showed("<r> (\x02) Return"));
        EXPECT_EQ(help_file(again), help_text(NEW_HELP_FILE));
    }
}

TEST(HelpEditing, CtrlIAndCtrlRInANewSectionOnlyBeep) {
    ScriptedPc pc;
    write_help_file(pc, "T.QDH", NEW_HELP_FILE);
    std::vector<uint16_t> keys = joined({{KEY_A}, typed("kept"), {KEY_CTRL_I, KEY_CTRL_R}});
    std::string tag;
    pc.host.on_key_read = [&](int n) {
        if (n == 1) tag = run_state.screen_tag.c_str();
    };
    EXPECT_FALSE(run_editor(pc, "Printer", keys));
    EXPECT_EQ(tag, " Ctrl-A=Append \xB3 ESC=QUIT");
    EXPECT_EQ(pc.host.bells, 2);
    EXPECT_STREQ(help_lines[1], "kept") << "the typing stays";
    EXPECT_EQ(help_file(pc), help_text(NEW_HELP_FILE));
    EXPECT_FALSE(fs::exists(pc.directory + "/qdk.qdt"));
}

TEST(HelpEditing, ASectionLongerThanTheWindowKeepsItsUnshownLinesWhenReplaced) {
    ScriptedPc pc;
    std::vector<std::string> file = {"!!qdh!!", "||long||"};
    for (int i = 1; i <= 16; ++i) file.push_back("line " + std::to_string(i));
    file.insert(file.end(), {"||", "||next||", "n", "||"});
    write_help_file(pc, "T.QDH", file);
    EXPECT_TRUE(run_editor(pc, "long", joined({{KEY_E}, typed("LINE"), {KEY_CTRL_R, KEY_C}})));
    file[2] = "LINE 1";
    EXPECT_EQ(help_file(pc), help_text(file));
    // Deleting it takes the whole section.
    EXPECT_TRUE(run_editor(pc, "long", {KEY_D, KEY_C}));
    EXPECT_EQ(help_file(pc), help_text({"!!qdh!!", "||next||", "n", "||"}));
}

TEST(HelpEditing, AnAppendToAFileWhoseTextEndsInACtrlZGoesBeforeIt) {
    ScriptedPc pc;
    use_drive_c_directories();
    write_host_file(pc.directory + "/T.QDH", "!!qdh!!\r\n||key||\r\none\r\n||\r\n\x1A");
    reindex_help("T.QDH");
    EXPECT_TRUE(run_editor(pc, "key", {KEY_E, KEY_CTRL_A, KEY_C}));
    EXPECT_EQ(help_file(pc), help_text({"!!qdh!!", "||key||", "one", "||", "||key||", "one", "||", " ", " "}));
    EXPECT_EQ(index_file(pc), "key\r\n9\r\nkey\r\n27\r\n \r\n \r\n");
}

// A change that cannot be made leaves the old help file whole and says so.
TEST(HelpEditing, AFailedChangeLeavesTheOldHelpFileWhole) {
    const std::vector<std::string> file = {"!!qdh!!", "||key||", "one", "||", "||more||", "two", "||"};
    const std::vector<uint16_t> replace = {KEY_E, KEY_CTRL_R, KEY_C, KEY_ENTER};
    struct Case {
        const char* what;
        std::function<void(ScriptedPc&)> arrange;
        std::vector<uint16_t> keys;
        const char* message;
    };
    const Case cases[] = {
        {"the disk fills while the new file is written", [](ScriptedPc&) { vpc::set_disk_space(20); }, replace,
         "[C:\\T.QDH] Operation Failed"},
        {"writes reported done never reach the disk", [](ScriptedPc&) { vpc::set_lost_writes(true); }, replace,
         "[C:\\T.QDH] Operation Failed"},
        {"the old file cannot be read to its end", [](ScriptedPc&) { vpc::set_read_failure_after(20); }, replace,
         "[C:\\T.QDH] Operation Failed"},
        {"the help file is read-only",
         [](ScriptedPc& pc) { chmod((pc.directory + "/T.QDH").c_str(), 0444); }, replace,
         "[C:\\T.QDH] Operation Failed"},
        {"the temporary file cannot be made",
         [](ScriptedPc& pc) { fs::create_directories(pc.directory + "/qdk.qdt"); }, replace,
         "[C:\\qdk.qdt] unable to create."},
        {"an append to a read-only file",
         [](ScriptedPc& pc) { chmod((pc.directory + "/T.QDH").c_str(), 0444); },
         {KEY_E, KEY_CTRL_A, KEY_C, KEY_ENTER}, "[C:\\T.QDH] Operation failed."},
        {"the help file went away", [](ScriptedPc&) {}, {KEY_E, KEY_CTRL_R, KEY_C, KEY_ENTER},
         "[C:\\T.QDH] Does Not Exists."},
    };
    for (bool dos_rename : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (dos_rename ? ", DOS rename" : ""));
            ScriptedPc pc;
            vpc::set_dos_rename(dos_rename);
            write_help_file(pc, "T.QDH", file);
            std::string index = index_file(pc);
            // The failure starts when the change goes ahead: the viewer has
            // read the file by then.
            bool went_away = std::string(c.what) == "the help file went away";
            std::vector<std::string> screens;
            pc.host.on_key_read = [&](int n) {
                if (n == 2 && went_away) fs::remove(pc.directory + "/T.QDH");
                if (n == 2 && !went_away) c.arrange(pc);
                screens.emplace_back();
                for (int row = 0; row < 25; ++row) screens.back() += pc.row(row) + "\n";
            };
            EXPECT_TRUE(run_editor(pc, "key", c.keys));
            vpc::set_disk_space(-1);
            vpc::set_lost_writes(false);
            vpc::set_read_failure_after(-1);
            vpc::set_dos_rename(false);
            bool shown = false;
            for (const std::string& screen : screens) shown |= screen.find(c.message) != std::string::npos;
            EXPECT_TRUE(shown);
            if (!went_away) {
                EXPECT_EQ(help_file(pc), help_text(file));
                EXPECT_EQ(index_file(pc), index);
            }
            for (const std::string& name : files_in(pc.directory))
                EXPECT_EQ(name.find(".TMP"), std::string::npos) << name;
            EXPECT_EQ(vpc::open_file_count(), 0);
        }
    }
}

// The demo's help: a section edited in help edit mode is found again with
// its new text, through the new index, by the viewer and by help on the
// choice's menu item.
TEST(HelpEditing, AnEditedSectionOfTheDemosHelpIsFoundAgain) {
    ScriptedPc pc;
    use_drive_c_directories();
    fs::path samples = fs::path(__FILE__).parent_path().parent_path().parent_path() / "samples";
    fs::copy_file(samples / "demo.qdh", pc.directory + "/T.QDH");
    fs::copy_file(samples / "demo.qdx", pc.directory + "/T.qdx");
    // EDIT, Down twice to the first empty line, type a line, Ctrl-R, Continue.
    EXPECT_TRUE(run_editor(pc, "Tree", joined({{KEY_E, KEY_DOWN, KEY_DOWN}, typed("Edited in the window."),
                                               {KEY_CTRL_R, KEY_C}})));
    EXPECT_NE(help_file(pc).find("Return or Esc brings the menu back.\r\nEdited in the window.\r\n||\r\n"),
              std::string::npos);
    for (const char* item : {"<4> Tree", "<2> Git"}) {
        ScreenLog log(pc);
        run_state.help_topic.set(item);
        pc.host.press(KEY_ESC);
        help_on_topic();
        ASSERT_EQ(log.screens.size(), 1u) << item;
        EXPECT_NE(log.screens[0].find(std::string(item) == "<4> Tree" ? "Edited in the window." : "{Git}"),
                  std::string::npos)
            << log.screens[0];
    }
}

}  // namespace
