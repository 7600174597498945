// Help edit mode of the viewer, the help edit window and the changes it
// starts: delete, replace, insert after and before, append, each with its
// confirmation box; the new help file goes in place only when written whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "help/help_index.h"
#include "files/help_file.h"
#include "help/help_editing.h"
#include "help/help_viewer.h"
#include "platform/vpc/dos_files.h"
#include "support/help_files.h"
#include "support/host_files.h"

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

// Lines of the section that the window leaves as they were shown are
// written as they stand in the file, whatever they hold: longer than the
// window, a NUL byte inside, a line feed alone as their end, a closing line
// with more than its bars.
TEST(HelpEditing, LinesTheEditLeavesAloneAreKeptByteForByte) {
    const std::string before = "!!qdh!!\r\n||one||\r\nfirst\r\n||\r\n";
    const std::string kept = "||two||\r\n" + std::string(100, 'w') + "\r\n" + std::string("ab\0cd", 5) +
                             "\r\nline feed only\n";
    const std::string section = kept + "normal\r\n|| end of two\r\n";
    const std::string after = "||three||\r\nthird\r\n||\r\n";
    const std::string copy = kept + "Xormal\r\n||\r\n";
    // EDIT, down to the fourth text line, one letter typed over it.
    const std::vector<uint16_t> edit = {KEY_E, KEY_DOWN, KEY_DOWN, KEY_DOWN, typed_key('X')};
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;
        std::string file;
    };
    const Case cases[] = {
        {"replace", joined({edit, {KEY_CTRL_R, KEY_C}}), before + kept + "Xormal\r\n|| end of two\r\n" + after},
        {"insert after", joined({edit, {KEY_CTRL_I, KEY_A}}), before + section + copy + after},
        {"insert before", joined({edit, {KEY_CTRL_I, KEY_B}}), before + copy + section + after},
        {"append", joined({edit, {KEY_CTRL_A, KEY_C}}), before + section + after + copy + " \r\n \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPc pc;
        use_drive_c_directories();
        write_host_file(pc.directory + "/T.QDH", before + section + after);
        reindex_help("T.QDH");
        EXPECT_TRUE(run_editor(pc, "two", c.keys));
        EXPECT_EQ(help_file(pc), c.file);
        write_host_file(pc.directory + "/COPY.QDH", c.file);
        reindex_help("COPY.QDH");
        EXPECT_EQ(index_file(pc), read_host_file(pc.directory + "/COPY.qdx"));
        EXPECT_EQ(vpc::open_file_count(), 0);
    }
}

// The index an edit makes from the bytes it writes is the one re-indexing
// the new file makes, whatever the lines hold and end with.
TEST(HelpEditing, TheIndexMadeWhileWritingIsTheOneReindexingMakes) {
    const std::string before = std::string("!!qdh!!\r\n||a||\r\nx\r\r\n||b\rc||\r\n||") + std::string(300, 'k') +
                               "||\r\n" + std::string("||nul\0||x||\r\n", 13) + "lf||only||\n\r\n";
    const std::string section = "||mid||\r\nold text\r\n||\r\n";
    for (const std::string& after : {std::string("||end||\r"), std::string("||end||"), std::string("\r\n||z||\n\x1A||no||\r\n"),
                                     std::string("")}) {
        for (uint16_t change : {uint16_t(KEY_CTRL_R), uint16_t(KEY_CTRL_A)}) {
            SCOPED_TRACE(testing::PrintToString(after) + (change == KEY_CTRL_R ? " replace" : " append"));
            ScriptedPc pc;
            use_drive_c_directories();
            write_host_file(pc.directory + "/T.QDH", before + section + after);
            reindex_help("T.QDH");
            EXPECT_TRUE(run_editor(pc, "mid", joined({{KEY_E}, typed("new"), {change, KEY_C}})));
            EXPECT_NE(help_file(pc).find("new text"), std::string::npos);
            write_host_file(pc.directory + "/COPY.QDH", help_file(pc));
            reindex_help("COPY.QDH");
            EXPECT_EQ(index_file(pc), read_host_file(pc.directory + "/COPY.qdx"));
        }
    }
    // Files of lines made of the bytes that matter, around the section
    // edited; some are longer than a line read holds.
    std::mt19937 random(7);
    int edited = 0;
    const char pieces[] = {'a', '|', '|', '\r', '\n', '\n', '\0', '\x1A'};
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        auto noise = [&] {
            std::string bytes;
            int length = int(random() % 400);
            for (int i = 0; i < length; ++i) bytes += pieces[random() % sizeof pieces];
            if (random() % 3 == 0) bytes += "||" + std::string(random() % 300, 'k') + "||";
            return bytes;
        };
        std::string before_noise = noise(), after_noise = noise();
        before_noise.erase(std::remove(before_noise.begin(), before_noise.end(), '\x1A'), before_noise.end());
        ScriptedPc pc;
        use_drive_c_directories();
        write_host_file(pc.directory + "/T.QDH", "!!qdh!!\r\n" + before_noise + "\r\n" + section + after_noise);
        reindex_help("T.QDH");
        uint16_t change = round % 2 ? uint16_t(KEY_CTRL_A) : uint16_t(KEY_CTRL_R);
        run_editor(pc, "mid", joined({{KEY_E}, typed("new"), {change, KEY_C}}));
        edited += help_file(pc).find("new text") != std::string::npos;
        write_host_file(pc.directory + "/COPY.QDH", help_file(pc));
        reindex_help("COPY.QDH");
        EXPECT_EQ(index_file(pc), read_host_file(pc.directory + "/COPY.qdx"));
    }
    EXPECT_GE(edited, 40);
}

// The section "mid" of this help file replaced through the editor: the
// index made while writing is the one re-indexing the new file makes, and
// qdk.qdt holds the new file.
void expect_edit_indexed_as_reindexing(const std::string& file) {
    ScriptedPc pc;
    use_drive_c_directories();
    write_host_file(pc.directory + "/T.QDH", file);
    reindex_help("T.QDH");
    EXPECT_TRUE(run_editor(pc, "mid", joined({{KEY_E}, typed("new"), {KEY_CTRL_R, KEY_C}})));
    ASSERT_NE(help_file(pc).find("new text"), std::string::npos);
    write_host_file(pc.directory + "/COPY.QDH", help_file(pc));
    reindex_help("COPY.QDH");
    EXPECT_EQ(index_file(pc), read_host_file(pc.directory + "/COPY.qdx"));
    EXPECT_EQ(read_host_file(pc.directory + "/qdk.qdt"), help_file(pc));
}

// The new file is written a buffer at a time: marker lines, closing lines,
// lines longer than a line read holds and CR LF pairs are cut by the end of
// a buffer at every place, and the index still matches re-indexing.
TEST(HelpEditing, TheIndexMadeWhileWritingHoldsTheLinesAcrossTheEndsOfTheBuffers) {
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += "||k" + std::to_string(i) + "||\r\n" + std::string(i % 7, 'x') + "\r\n||\r\n" +
                 (i % 10 == 0 ? "||" + std::string(FILE_LINE_CAPACITY + i, 'L') + "||\r\n" : "");
    const std::string section = "||mid||\r\nold text\r\n||\r\n";
    const std::string filler = std::string(70, 'f') + "\r\n";
    for (size_t shift = 0; shift < 14; ++shift) {
        SCOPED_TRACE(shift);
        // Lines all about each end of a buffer of the new file.
        std::string file = "!!qdh!!\r\n" + section + std::string(shift, 's') + "\r\n";
        for (int block = 1; block <= 2; ++block) {
            while (file.size() + lines.size() / 2 < size_t(block) * TEXT_BUFFER_SIZE) file += filler;
            file += lines;
        }
        expect_edit_indexed_as_reindexing(file);
    }
}

// Lines of bars, NUL bytes, CRs and line feeds, some longer than a line
// read holds, about the end of the new file's first buffer: first a marker
// line whose bars come late, cut by the end at each of its places, then
// noise cut at random places; the index still matches re-indexing.
TEST(HelpEditing, TheIndexMadeWhileWritingHoldsLinesOfEveryKindAcrossTheEndOfABuffer) {
    std::mt19937 random(11);
    const char pieces[] = {'a', 'a', ' ', '|', '|', '\r', '\n', '\0'};
    const std::string late_bars = "text then ||key|| x\r\n";
    const std::string filler = std::string(70, 'f') + "\r\n";
    const std::string section = "||mid||\r\nold text\r\n||\r\n";
    for (size_t round = 0; round < 2 * late_bars.size(); ++round) {
        SCOPED_TRACE(round);
        std::string noise = late_bars;
        for (int length = 200 + int(random() % 800); length > 0; --length) noise += pieces[random() % sizeof pieces];
        if (round % 3 == 0) noise += "xy||" + std::string(FILE_LINE_CAPACITY + random() % 40, 'k') + "||\r\n";
        std::string file = "!!qdh!!\r\n";
        size_t cut = round < late_bars.size() ? round : late_bars.size() + random() % (noise.size() - late_bars.size());
        size_t noise_start = TEXT_BUFFER_SIZE - cut;
        while (file.size() + filler.size() + 2 <= noise_start) file += filler;
        file += std::string(noise_start - file.size() - 2, 'p') + "\r\n" + noise + "\r\n" + section + noise;
        expect_edit_indexed_as_reindexing(file);
    }
}

// A help file of several buffers whose text ends in a Ctrl-Z far from its
// start: the new file ends there too, for a replace near the start and for
// an append, and the index follows it, and the copy a replace keeps. Where the old file
// cannot be read to its end, nothing changes.
TEST(HelpEditing, ALargeHelpFileIsCopiedUpToItsCtrlZAndNotOnWhenItCannotBeRead) {
    std::string filler;
    while (filler.size() < 3 * TEXT_BUFFER_SIZE / 2) filler += "||f" + std::to_string(filler.size()) + "||\r\nfill\r\n||\r\n";
    const std::string text = "!!qdh!!\r\n||mid||\r\nold text\r\n||\r\n" + filler + "||late||\r\nx\r\n||\r\n";
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;
        std::string expected;
    };
    const Case cases[] = {
        {"replace", joined({{KEY_E}, typed("new"), {KEY_CTRL_R, KEY_C}}),
         "!!qdh!!\r\n||mid||\r\nnew text\r\n||\r\n" + filler + "||late||\r\nx\r\n||\r\n"},
        {"append", {KEY_E, KEY_CTRL_A, KEY_C}, text + "||mid||\r\nold text\r\n||\r\n \r\n \r\n"},
        {"unreadable", joined({{KEY_E}, typed("new"), {KEY_CTRL_R, KEY_C, KEY_ENTER}}), text + "\x1A" "after"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPc pc;
        use_drive_c_directories();
        write_host_file(pc.directory + "/T.QDH", text + "\x1A" "after");
        reindex_help("T.QDH");
        std::string index = index_file(pc);
        bool unreadable = std::string(c.what) == "unreadable";
        // The viewer has read the section by the second key.
        bool failure_shown = false;
        pc.host.on_key_read = [&](int n) {
            if (n == 2 && unreadable) vpc::set_read_failure_after(TEXT_BUFFER_SIZE + 5);
            failure_shown |= screen_shows(pc, "[C:\\T.QDH] Operation Failed");
        };
        EXPECT_TRUE(run_editor(pc, "mid", c.keys));
        vpc::set_read_failure_after(-1);
        EXPECT_TRUE(help_file(pc) == c.expected);
        if (unreadable) {
            EXPECT_TRUE(failure_shown);
            EXPECT_EQ(index_file(pc), index);
            continue;
        }
        if (!c.keys.empty() && c.keys[1] != KEY_CTRL_A)
            EXPECT_TRUE(read_host_file(pc.directory + "/qdk.qdt") == c.expected);
        write_host_file(pc.directory + "/COPY.QDH", help_file(pc));
        reindex_help("COPY.QDH");
        EXPECT_EQ(index_file(pc), read_host_file(pc.directory + "/COPY.qdx"));
    }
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
        {"an append on a disk that fills", [](ScriptedPc&) { vpc::set_disk_space(20); },
         {KEY_E, KEY_CTRL_A, KEY_C, KEY_ENTER}, "[C:\\T.QDH] Operation failed."},
        {"an append whose writes never reach the disk", [](ScriptedPc&) { vpc::set_lost_writes(true); },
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
            EXPECT_EQ(vpc::unfinished_file_count(), 0);
        }
    }
}

// Where the new help file finds no name of its own beside the old one, the
// edit fails and touches nothing; names taken by a dangling link or by the
// leftovers of killed runs are passed over.
TEST(HelpEditing, AnEditNeverWritesTheHelpFileInPlace) {
    std::vector<std::string> file = {"!!qdh!!"};
    for (int n = 0; n < 40; ++n) file.insert(file.end(), {"||a" + std::to_string(n) + "z||", "text", "||"});
    std::vector<std::string> edited = file;
    edited[3 * 20 + 2] = "TEXT";
    const std::vector<uint16_t> replace = joined({{KEY_E}, typed("TEXT"), {KEY_CTRL_R, KEY_C, KEY_ENTER}});
    struct Case {
        const char* what;
        std::function<void(const std::string&)> arrange;
        bool done;
    };
    const Case cases[] = {
        {"a dangling link QDK00000.TMP",
         [](const std::string& d) { fs::create_symlink(d + "/GONE", d + "/QDK00000.TMP"); }, true},
        {"100 leftovers",
         [](const std::string& d) {
             for (int n = 0; n < 100; ++n) {
                 char name[16];
                 snprintf(name, sizeof name, "/QDK%05d.TMP", n);
                 write_host_file(d + name, "left");
             }
         },
         true},
        {"a directory that cannot be written, with a help file and qdk.qdt that can",
         [](const std::string& d) {
             write_host_file(d + "/qdk.qdt", "old copy");
             chmod((d + "/qdk.qdt").c_str(), 0666);
             chmod(d.c_str(), 0555);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPc pc;
        write_help_file(pc, "T.QDH", file);
        std::string index = index_file(pc);
        // Everybody may write there, so that the edit can run as nobody.
        chmod(pc.directory.c_str(), 0777);
        for (const char* name : {"/T.QDH", "/T.qdx"}) chmod((pc.directory + name).c_str(), 0666);
        c.arrange(pc.directory);
        std::vector<std::string> before = files_in(pc.directory);
        ScreenLog log(pc);
        {
            AsOrdinaryUser ordinary;
            EXPECT_TRUE(run_editor(pc, "a20z", replace));
        }
        chmod(pc.directory.c_str(), 0700);
        EXPECT_EQ(log.showed("[C:\\T.QDH] Operation Failed"), !c.done);
        EXPECT_EQ(help_file(pc), help_text(c.done ? edited : file));
        if (c.done) {
            before.push_back("qdk.qdt");
            std::sort(before.begin(), before.end());
            EXPECT_EQ(read_host_file(pc.directory + "/qdk.qdt"), help_text(edited));
        } else {
            EXPECT_EQ(index_file(pc), index);
            EXPECT_EQ(read_host_file(pc.directory + "/qdk.qdt"), "old copy");
        }
        EXPECT_EQ(files_in(pc.directory), before);
        EXPECT_FALSE(fs::exists(pc.directory + "/GONE")) << "written through the link";
        EXPECT_EQ(vpc::open_file_count(), 0);
    }
}

// In a shared directory with the sticky bit, links another user planted as
// qdk.qdt or as the help file itself are not followed: the edit writes
// nothing through them, the viewer reads nothing through them.
TEST(HelpEditing, LinksAnotherUserPlantedInASharedDirectoryAreNeverFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user (lchown)";
    const std::vector<std::string> file = {"!!qdh!!", "||key||", "one", "||"};
    const std::string private_text = help_text({"!!qdh!!", "||key||", "the user's own text", "||"});
    struct Case {
        const char* link;
        const char* message;
    };
    for (const Case& c : {Case{"qdk.qdt", "[C:\\qdk.qdt] unable to create."},
                          Case{"T.QDH", "[C:\\T.QDH] Cannot be read."}}) {
        SCOPED_TRACE(c.link);
        ScriptedPc pc;
        char pattern[] = "/tmp/qdk-own-XXXXXX";
        std::string own = mkdtemp(pattern);
        write_host_file(own + "/private", private_text);
        write_help_file(pc, "T.QDH", file);
        std::string index = index_file(pc);
        chmod(pc.directory.c_str(), 01777);
        fs::remove(pc.directory + "/" + c.link);
        ASSERT_TRUE(plant_link(own + "/private", pc.directory + "/" + c.link, OTHER_USER));
        ScreenLog log(pc);
        run_editor(pc, "key", {KEY_E, KEY_CTRL_R, KEY_C, KEY_ENTER, KEY_ENTER});
        EXPECT_TRUE(log.showed(c.message));
        for (const std::string& screen : log.screens)
            EXPECT_EQ(screen.find("the user's own text"), std::string::npos);
        EXPECT_EQ(read_host_file(own + "/private"), private_text);
        EXPECT_EQ(index_file(pc), index);
        EXPECT_TRUE(fs::is_symlink(pc.directory + "/" + c.link));
        EXPECT_EQ(vpc::open_file_count(), 0);
        fs::remove_all(own);
    }
}

// The new help file and the copy in qdk.qdt are readable by no more users
// than the help file, from the moment they exist; the new index by no more
// than the index.
TEST(HelpEditing, TheNewFilesHaveTheHelpFilesMode) {
    auto octal = [](mode_t mode) {
        char text[8];
        snprintf(text, sizeof text, "%o", unsigned(mode));
        return std::string(text);
    };
    for (mode_t mode : {mode_t(0600), mode_t(0640)}) {
        SCOPED_TRACE(mode);
        ScriptedPc pc;
        write_help_file(pc, "T.QDH", {"!!qdh!!", "||key||", "one", "||"});
        chmod((pc.directory + "/T.QDH").c_str(), mode);
        chmod((pc.directory + "/T.qdx").c_str(), 0604);
        mode_t old_umask = umask(022);
        // The modes of the new files at the first status box: the help
        // file's temporary file, then the index's where it is made then.
        std::vector<std::string> seen;
        pc.host.on_present = [&] {
            if (!seen.empty()) return;
            for (const std::string& name : files_in(pc.directory))
                if (name.rfind("QDK", 0) == 0 || name == "qdk.qdt")
                    seen.push_back(name + " " + octal(mode_of(pc.directory + "/" + name)));
        };
        EXPECT_TRUE(run_editor(pc, "key", {KEY_E, KEY_CTRL_R, KEY_C}));
        umask(old_umask);
        std::string expected = octal(mode);
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen.front(), "QDK00000.TMP " + expected);
        EXPECT_EQ(seen.back(), "qdk.qdt " + expected);
        if (seen.size() == 3) {
            EXPECT_EQ(seen[1], "QDK00001.TMP 604");
        }
        EXPECT_EQ(mode_of(pc.directory + "/T.QDH"), mode);
        EXPECT_EQ(mode_of(pc.directory + "/qdk.qdt"), mode);
        EXPECT_EQ(mode_of(pc.directory + "/T.qdx"), 0604u);
    }
}

// An old copy in qdk.qdt, longer than the new one and readable by all, is
// the new help file byte for byte after the edit, with the help file's mode
// from the first status box on; one with a second name is not written
// through: that name keeps its bytes.
TEST(HelpEditing, AnOldCopyInQdkQdtBecomesTheNewCopyWithTheHelpFilesMode) {
    const std::string old_copy(3 * TEXT_BUFFER_SIZE + 7, 'z');
    for (bool second_name : {false, true}) {
        SCOPED_TRACE(second_name ? "a second name" : "longer and readable by all");
        ScriptedPc pc;
        write_help_file(pc, "T.QDH", {"!!qdh!!", "||key||", "one", "||"});
        chmod((pc.directory + "/T.QDH").c_str(), 0640);
        const std::string copy = pc.directory + "/qdk.qdt";
        write_host_file(copy, old_copy);
        chmod(copy.c_str(), 0666);
        if (second_name) fs::create_hard_link(copy, pc.directory + "/KEEP");
        mode_t at_status = 0;
        // The status box of the change: its new help file is being written.
        pc.host.on_present = [&] {
            if (at_status == 0 && fs::exists(pc.directory + "/QDK00000.TMP")) at_status = mode_of(copy);
        };
        EXPECT_TRUE(run_editor(pc, "key", joined({{KEY_E}, typed("new"), {KEY_CTRL_R, KEY_C}})));
        EXPECT_EQ(help_file(pc), help_text({"!!qdh!!", "||key||", "new", "||"}));
        EXPECT_EQ(read_host_file(copy), help_file(pc));
        EXPECT_EQ(mode_of(copy), 0640u);
        EXPECT_EQ(at_status, 0640u);
        if (second_name) EXPECT_TRUE(read_host_file(pc.directory + "/KEEP") == old_copy);
    }
}

// A help file that is itself named qdk.qdt, larger than a buffer, whose
// edit makes it longer: it is read whole for the edit before its name gets
// the new file, and the copy is never written over it while it is read.
TEST(HelpEditing, AHelpFileNamedLikeTheCopyIsEditedAsAnyOther) {
    std::mt19937 random(3);
    std::vector<std::string> file = {"!!qdh!!"};
    for (int n = 0; n < 3000; ++n) {
        std::string text(400, ' ');
        for (char& letter : text) letter = char('a' + random() % 26);
        file.insert(file.end(), {"||a" + std::to_string(n) + "z||", text, "||"});
    }
    std::vector<std::string> edited = file;
    edited.insert(edited.begin() + 3 * 10 + 3, "MORE");
    ScriptedPc pc;
    write_help_file(pc, "qdk.qdt", file);
    run_state.help_edit_mode = 1;
    run_state.help_topic.set("a10z");
    run_state.help_file_name.set("qdk.qdt");
    // A new line after the text line.
    EXPECT_TRUE(run_viewer(pc, "qdk.qdt", joined({{KEY_E, KEY_ENTER}, typed("MORE"), {KEY_CTRL_R, KEY_C}})));
    run_state.help_edit_mode = 0;
    EXPECT_TRUE(read_host_file(pc.directory + "/qdk.qdt") == help_text(edited));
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
