// The help viewer on the virtual PC: which help file a menu item's help comes
// from, the lookup through the index and the scan, the help box with its
// command line, every command, and help files that are not as the program
// writes them.
#include <gtest/gtest.h>

#include <filesystem>

#include "help/help_index.h"
#include "files/help_file.h"
#include "help/help_viewer.h"
#include "platform/vpc/dos_files.h"
#include "support/help_files.h"

using namespace test;

namespace {

// The letters of the help box's command line: INDEX, TOP, FIND, the exact matching switch, and the
// CONTINUE that a Help to Screen action has instead of the switch.
constexpr uint16_t KEY_I = typed_key('i'), KEY_T = typed_key('t'), KEY_F = typed_key('f'),
                   KEY_X = typed_key('x'), KEY_C = typed_key('c');

// A help file as the program writes them, with keys that contain each other.
const std::vector<std::string> GUIDE = {
    "!!qdh!!",
    "||top||", "The top section.", "||", " ", " ",
    "||index||", "top  save  mail", "||", " ", " ",
    "||save||", "How to save.", "Second line.", "Third line.", "||", " ", " ",
    "||save configure||", "Saving the whole configure.", "a", "b", "||", " ", " ",
    "||mail||", "Mail goes out.", "See save for keeping it.", "||", " ", " ",
};

// Sets the search words directly, past help_on_topic, so no label or mark is taken off them. Both
// values are set each time, so a case does not depend on the exact switch an earlier one left.
void set_topic(const char* topic, bool exact = false) {
    run_state.help_topic.set(topic);
    run_state.exact_help = exact ? 1 : 0;
}

// The screen rows as one text.
std::string screen_text(ScriptedPc& pc) {
    // A row takes 81 characters, its 80 columns and a line feed. Tests that cut a box out of this
    // text count on that: column x of row y is at y * 81 + x.
    std::string text;
    for (int row = 0; row < 25; ++row) text += pc.row(row) + "\n";
    return text;
}

// help_on_topic takes the label and the mark off the item's text and picks the help file from the
// mark: the program's own file where it finds one, otherwise the file of the configuration.
TEST(HelpOnTopic, TheItemTextChoosesTheFileAndLosesItsLabelAndMark) {
    struct Case {
        const char* item;
        const char* topic;   // the search words afterwards
        const char* shown;   // the text line of the section shown
    };
    const Case cases[] = {
        {"<c> (\x02) Configure", "Configure", "the program's"},
        {"(\x02) Configure", "Configure", "the program's"},
        {"(\x01) Exact Help (OFF)", "Exact Help (OFF)", "exact matching"},
        {"<1> Mail", "Mail", "the configuration's mail"},
        // The label goes, then no mark follows: the configuration's help.
        {"(\x02) Option Name/<Key>", "Option Name/<Key>", "an option"},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        std::filesystem::create_directories(pc.directory + "/PROG");
        // Configure is a key in both files with different text, so the line shown tells which file
        // was read. "Exact Help (OFF)" is found although the key is only "Exact Help": a key needs
        // only to be contained in the words.
        write_help_file(pc, "PROG/qd.qdh", {"!!qdh!!", "||Configure||", "the program's", "||",
                                            "||Exact Help||", "exact matching", "||"});
        write_help_file(pc, "WORK.QDH", {"!!qdh!!", "||Configure||", "the configuration's", "||", "||Mail||",
                                         "the configuration's mail", "||", "||Option Name/<Key>||", "an option",
                                         "||"});
        run_state.program_directory.set("C:\\PROG\\");
        run_state.help_file_name.set("WORK.QDH");
        run_state.help_topic.set(c.item);
        ScreenLog log(pc);
        // Esc is the only key given and it ends the viewer, so exactly one screen is logged, the
        // help box as it stood when Esc was read.
        pc.host.press(KEY_ESC);
        help_on_topic();
        EXPECT_STREQ(run_state.help_topic, c.topic) << c.item;
        ASSERT_EQ(log.screens.size(), 1u) << c.item;
        EXPECT_NE(log.screens[0].find(c.shown), std::string::npos) << c.item << "\n" << log.screens[0];
        EXPECT_STREQ(run_state.screen_tag, "quillDeskKit v1.0");
        EXPECT_EQ(vpc::open_file_count(), 0);

        // A Help to Screen action afterwards reads the configuration's help.
        run_state.help_topic.set("Configure");
        ScreenLog action(pc);
        pc.host.press(KEY_ESC);
        // The same words as in the first cases now have to come from the other file. A choice of
        // the program's help that outlived help_on_topic would show "the program's" here.
        show_help("WORK.QDH", HELP_BY_ACTION);
        ASSERT_EQ(action.screens.size(), 1u) << c.item;
        EXPECT_NE(action.screens[0].find("the configuration's"), std::string::npos) << c.item;
    }
}

TEST(HelpViewer, TheFirstLookupAndTheScan) {
    struct Case {
        const char* what;
        std::vector<std::string> file;
        bool reindex_after_writing;   // false: the index lags behind the file
        std::vector<std::string> later_file;
        const char* topic;
        bool exact;
        const char* shown;            // "" when nothing may be shown
    };
    const std::vector<std::string> keyed = {"!!qdh!!", "||save||", "keyed save", "||",
                                            "||Save Configure||", "keyed save configure", "||"};
    // With exact off, a key matches when the words contain it, whatever the capitals, and not the
    // other way round: "save" does not find "save all". In "s ssave" the key "sSave" fails at the
    // first s, where a blank follows, and is found from the third character.
    const Case cases[] = {
        {"contained key, exact off", keyed, true, {}, "Save Configure", false, "keyed save"},
        {"equal key, exact on, any capitals", keyed, true, {}, "save CONFIGURE", true, "keyed save configure"},
        {"exact on: a contained key is not enough", {"!!qdh!!", "||save||", "x", "||"}, true, {}, "Save Configure",
         true, ""},
        {"a key longer than the words never matches", {"!!qdh!!", "||save all||", "x", "||"}, true, {}, "save",
         false, ""},
        {"a key at the very end of the words", keyed, true, {}, "please SAVE", false, "keyed save"},
        {"a key found behind a false start", {"!!qdh!!", "||sSave||", "double s", "||"}, true, {}, "s ssave",
         false, "double s"},
        {"the first matching key in index order wins",
         {"!!qdh!!", "||mail||", "first mail", "||", "||mail||", "second mail", "||"}, true, {}, "mail", false,
         "first mail"},
        {"a hand edit after the index: the first match at or behind the offset",
         {"!!qdh!!", "||alpha||", "a", "||", "||mail||", "old mail", "||"}, true,
         {"!!qdh!!", "||alpha||", "a", "||", "||mail||", "new mail", "||", "||post||", "p", "||"}, "mail", false,
         "new mail"},
        {"words with a blank find a section the index does not know yet",
         {"!!qdh!!", "||alpha||", "a", "||"}, true,
         {"!!qdh!!", "||alpha||", "a", "||", "||new thing||", "added by hand", "||"}, "new thing", false,
         "added by hand"},
        {"no section: nothing is shown", keyed, true, {}, "nothing", false, ""},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        write_help_file(pc, "T.QDH", c.file);
        // Only the help file is written again, so the index still describes the old one. In the
        // hand edit case mail stays at 9 + 11 + 3 + 4 = 27. In the next one the index lacks "new
        // thing", but its closing blank line is contained in words with a blank and sends the scan
        // through the file.
        if (!c.later_file.empty()) write_host_file(pc.directory + "/T.QDH", help_text(c.later_file));
        set_topic(c.topic, c.exact);
        ScreenLog log(pc);
        bool ended = run_viewer(pc, "T.QDH", {KEY_ESC});
        // run_viewer gives true when the viewer came to an end by itself and false when it was
        // still waiting for a key after the last one given.
        EXPECT_TRUE(ended) << c.what;
        // Nothing found means that no box waits for a key, so even the Esc held ready is not read.
        if (c.shown[0] == 0) {
            EXPECT_EQ(pc.host.keys_read, 0) << c.what;
        } else {
            ASSERT_EQ(log.screens.size(), 1u) << c.what;
            EXPECT_NE(log.screens[0].find(c.shown), std::string::npos) << c.what << "\n" << log.screens[0];
        }
        EXPECT_EQ(vpc::open_file_count(), 0) << c.what;
    }
}

TEST(HelpViewer, TheStatusBoxShowsWhileTheViewerSearches) {
    ScriptedPc pc;
    write_help_file(pc, "T.QDH", GUIDE);
    set_topic("nothing here");
    bool searching = false;
    // The status box is gone again before run_viewer returns, so it can only be caught while the
    // screen is presented. The flag is or-ed in, because later presents no longer show the box.
    pc.host.on_present = [&] { searching |= screen_text(pc).find("Searching......") != std::string::npos; };
    // No key is given and none is needed: a search without a result ends the viewer by itself.
    EXPECT_TRUE(run_viewer(pc, "T.QDH", {}));
    EXPECT_TRUE(searching);
    EXPECT_EQ(screen_text(pc).find("Searching"), std::string::npos) << "and goes again";
}

TEST(HelpViewer, TheBoxShowsTheSectionWithTheCommandLineInItsBottomFrame) {
    ScriptedPc pc;
    write_help_file(pc, "T.QDH", GUIDE);
    set_topic("Mail");
    pc.host.press(KEY_ESC);
    std::string screen;
    int highlight = -1;
    // The inner width is taken from the command line, 55 characters and 4 more, which puts the
    // left edge at column 10. The four lines, key, two of text and closing, put the top frame at
    // row 10, so the closing line is row 14.
    int left = (80 - 59) / 2, top = (24 - 4) / 2;
    // The screen and the highlight are taken when the viewer reads its key. After show_help
    // returns the box is no longer there to look at.
    pc.host.on_key_read = [&](int) {
        screen = screen_text(pc);
        highlight = pc.attribute(left + 2, top + 4);
    };
    show_help("T.QDH", HELP_ON_REQUEST);
    // Title with the words as typed, then the key line, the text lines and
    // the closing line; the box is centred and as wide as the command line.
    const std::string tag = "i=INDEX \xB3 f=FIND \xB3 t=TOP \xB3 \xC4\x10=AGAIN \xB3 \x11\xC4=NEXT \xB3 x=(OFF)";
    // The tag mixes hex escapes with letters, and an escape would swallow a hex digit right behind
    // it. The length and the places of the two arrow heads prove the literal itself before the box
    // is compared with it.
    ASSERT_EQ(tag.size(), 55u);
    EXPECT_EQ(tag[28], '\x10');
    EXPECT_EQ(tag[38], '\x11');
    std::vector<std::string> rows;
    // Sixty columns from the left edge, frame included. Unused cells inside the frame hold the
    // character FF and not a blank, which is why the expected rows are filled with it.
    for (int row = top; row < top + 6; ++row) rows.push_back(screen.substr(row * 81 + left, 60));
    EXPECT_EQ(rows[0], "\xC9" + std::string(22, '\xCD') + "HELP on {Mail}" + std::string(22, '\xCD') + "\xBB");
    EXPECT_EQ(rows[1], "\xBA\xFF{mail}" + std::string(51, '\xFF') + "\xBA");
    EXPECT_EQ(rows[2], "\xBA\xFFMail goes out." + std::string(43, '\xFF') + "\xBA");
    EXPECT_EQ(rows[3], "\xBA\xFFSee save for keeping it." + std::string(33, '\xFF') + "\xBA");
    EXPECT_EQ(rows[4], "\xBA\xFF||" + std::string(55, '\xFF') + "\xBA");
    EXPECT_EQ(rows[5], "\xC8\xCD\xCD" + tag + "\xCD\xBC");
    EXPECT_EQ(highlight, 0 + 16 * 3) << "the closing line is highlighted";

    // Exact matching on, and a Help to Screen action: the command line says so.
    for (uint8_t display : {0, 1}) {
        ScriptedPc again;
        write_help_file(again, "T.QDH", GUIDE);
        // The first round has exact matching on and no action, the second an action with exact
        // matching off. An action's box shows CONTINUE where the switch would stand.
        set_topic("mail", display == 0);
        run_state.help_display = display;
        again.host.press(KEY_ESC);
        std::string shown;
        again.host.on_key_read = [&](int) { shown = screen_text(again); };
        show_help("T.QDH", HELP_ON_REQUEST);
        // run_state outlives the virtual PC of the round, so the display value is put back for
        // what runs next.
        run_state.help_display = 0;
        EXPECT_NE(shown.find(display ? "\x11\xC4=NEXT \xB3 C=CONTINUE" : "\x11\xC4=NEXT \xB3 x=(ON)"),
                  std::string::npos)
            << shown;
    }
}

TEST(HelpViewer, Commands) {
    struct Case {
        const char* what;
        const char* topic;
        bool exact;
        std::vector<uint16_t> keys;
        std::vector<std::string> shown;   // the sections shown, in order
        bool exact_after;
    };
    // The index order is top, index, save, save configure, mail. "save configure" therefore meets
    // save first with exact off and only its own key with exact on. The highlight starts on the
    // closing line, so Up moves it to "See save for keeping it.", and Left then looks up save.
    const Case cases[] = {
        {"i shows the index", "mail", false, {KEY_I}, {"{mail}", "{index}"}, false},
        {"t shows the top", "mail", false, {KEY_T}, {"{mail}", "{top}"}, false},
        {"f asks for words and shows their first section", "mail", false,
         joined({{KEY_F}, typed("save configure"), {KEY_ENTER}}), {"{mail}", "{save}"}, false},
        {"Right goes on to the next match down the file", "save configure", false, {KEY_RIGHT},
         {"{save}", "{save configure}"}, false},
        {"c continues as Right does", "save configure", false, {KEY_C}, {"{save}", "{save configure}"}, false},
        // Past the last key the index's closing blank lines match words with
        // a blank: the search starts again at the top of the file.
        {"Right past the last match", "save configure", false, {KEY_RIGHT, KEY_RIGHT},
         {"{save}", "{save configure}", "{save}"}, false},
        {"x turns exact matching on and searches again", "save configure", false, {KEY_X},
         {"{save}", "{save configure}"}, true},
        {"x turns it off again", "save configure", true, {KEY_X}, {"{save configure}", "{save}"}, false},
        {"Left on a text line looks up what the line names", "mail", false, {KEY_UP, KEY_LEFT},
         {"{mail}", "{save}"}, false},
        {"Left on the closing line shows the next section of the index", "save", false, {KEY_LEFT},
         {"{save}", "{save configure}"}, false},
        {"Enter at once, three text lines: the search goes on", "save configure", false, {KEY_ENTER},
         {"{save}", "{save configure}"}, false},
        // (The same box again: the viewer is still waiting, on the top section.)
        {"one text line: Right picks line 2, which is TOP", "top", false, {KEY_RIGHT}, {"{top}"}, false},
        {"capital letters pick too", "mail", false, {typed_key('I')}, {"{mail}", "{index}"}, false},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        write_help_file(pc, "T.QDH", GUIDE);
        set_topic(c.topic, c.exact);
        ScreenLog log(pc);
        int open_files = 0;
        // Still waiting is the expected outcome: none of these keys ends the viewer. The last box
        // is logged as well, when the viewer asks for a key that is not there, so a command that
        // leads to a new section gives one box more than there are keys.
        EXPECT_FALSE(run_viewer(pc, "T.QDH", c.keys, &open_files)) << c.what;
        EXPECT_EQ(boxes_shown(log), c.shown) << c.what;
        EXPECT_EQ(run_state.exact_help, c.exact_after ? 1 : 0) << c.what;
        EXPECT_EQ(open_files, 2) << c.what << ": the help file and its index stay open";
    }
}

TEST(HelpViewer, TheViewerEndsOnEscAndWhenTheSearchRunsOut) {
    struct Case {
        const char* what;
        const char* topic;
        std::vector<uint16_t> keys;
        size_t boxes;
    };
    // "save" does not match "save configure", the longer key, and has no blank to match the
    // index's closing lines, so Right finds nothing more. Mail is the last section, so Left has no
    // next one. No key equals "mail please", so the search that x starts comes back empty.
    const Case cases[] = {
        {"Esc", "mail", {KEY_ESC}, 1},
        {"Right after the last match of a one-word search", "save", {KEY_RIGHT}, 1},
        {"Left on the closing line of the last section", "mail", {KEY_LEFT}, 1},
        {"x when exact matching finds nothing", "mail please", {KEY_X}, 1},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        write_help_file(pc, "T.QDH", GUIDE);
        set_topic(c.topic);
        int boxes = 0;
        // Counts the key reads at which a help box stands on the screen. In these cases one box is
        // shown, and the command given there ends the viewer instead of leading to a second one.
        pc.host.on_key_read = [&](int) { boxes += screen_text(pc).find("HELP on {") != std::string::npos; };
        EXPECT_TRUE(run_viewer(pc, "T.QDH", c.keys)) << c.what;
        EXPECT_EQ(size_t(boxes), c.boxes) << c.what;
        EXPECT_EQ(vpc::open_file_count(), 0) << c.what;
        EXPECT_EQ(screen_text(pc).find("Searching"), std::string::npos) << c.what;
    }
}

// A Help to Screen action runs the viewer without a help request: CONTINUE
// reads on through the help file, past what the index knows. TOP and INDEX
// make the viewer's own search read on through the index, for that viewer
// alone: the next action's viewer reads the help file again.
TEST(HelpViewer, AfterAnActionContinueReadsOnThroughTheHelpFile) {
    for (uint16_t command : {KEY_T, KEY_I}) {
        ScriptedPc pc;
        // Makes the help file together with its index. The write below replaces only the help
        // file, so the added mail section can be found by reading the file but not through the
        // index.
        write_help_file(pc, "T.QDH", GUIDE);
        // A second mail section that the index does not know.
        write_host_file(pc.directory + "/T.QDH", help_text(GUIDE) + "||mail||\r\nUnindexed mail.\r\n||\r\n");
        run_state.help_topic.set("mail");
        run_state.help_display = 1;
        EXPECT_TRUE(run_viewer(pc, "T.QDH", {command, KEY_ESC}, nullptr, HELP_BY_ACTION));
        // Drops whatever the first viewer left unread, so that the second one starts with its own
        // keys and the check at the end speaks of those alone.
        pc.host.keys.clear();
        run_state.help_topic.set("mail");
        ScreenLog log(pc);
        EXPECT_TRUE(run_viewer(pc, "T.QDH", {KEY_C, KEY_ESC}, nullptr, HELP_BY_ACTION));
        run_state.help_display = 0;
        // The second viewer first shows the mail section the index knows, and c then has to reach
        // the one behind it. Had the search read on in the index, it would have run out without
        // showing this text.
        EXPECT_TRUE(log.showed("Unindexed mail.")) << command;
        // Both keys were read: c at the first mail box and Esc at the second. A viewer that ended
        // after c would leave Esc behind.
        EXPECT_TRUE(pc.host.keys.empty());
    }
}

// The help of a Help to Screen action that keeps its help stays on the
// screen when the viewer ends; that of one that removes it goes.
TEST(HelpViewer, AKeepingHelpActionLeavesItsBoxOnTheScreen) {
    for (uint8_t display : {HELP_ACTION_REMOVES, HELP_ACTION_KEEPS}) {
        ScriptedPc pc;
        write_help_file(pc, "T.QDH", GUIDE);
        run_state.help_topic.set("mail");
        run_state.help_display = display;
        EXPECT_TRUE(run_viewer(pc, "T.QDH", {KEY_ESC}, nullptr, HELP_BY_ACTION));
        run_state.help_display = HELP_NOT_FROM_ACTION;
        // The command line with CONTINUE makes the box 62 wide.
        int left = (80 - 62) / 2, top = (24 - 4) / 2;
        // CONTINUE is three characters longer than the exact switch, hence 62 in place of 59. The
        // text has to be there exactly when the action keeps its help: both a box left behind by
        // the removing kind and one missing after the keeping kind fail.
        EXPECT_EQ(pc.text(left + 2, top + 2, 14) == "Mail goes out.", display == HELP_ACTION_KEEPS)
            << int(display);
    }
}

TEST(HelpViewer, MissingFilesAndFilesThatAreNoHelpFiles) {
    struct Case {
        const char* what;
        const char* help;    // nullptr: no help file
        const char* index;   // nullptr: no index
        const char* message;
    };
    const Case cases[] = {
        {"no help file", nullptr, nullptr, "[C:\\T.QDH] Does Not Exists."},
        {"not a help file", "!!qdc!!\r\n||mail||\r\n", "mail\r\n9\r\n", "[C:\\T.QDH] Is not a help files."},
        {"an empty file", "", "", "[C:\\T.QDH] Is not a help files."},
        {"no index: nothing at all", "!!qdh!!\r\n||mail||\r\nm\r\n||\r\n", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        use_drive_c_directories();
        // The pointer is tested and not the text, so "" writes an empty file while nullptr leaves
        // the file out. The two give different messages.
        if (c.help) write_host_file(pc.directory + "/T.QDH", c.help);
        if (c.index) write_host_file(pc.directory + "/T.qdx", c.index);
        set_topic("mail");
        ScreenLog log(pc);
        // Enter answers the message box where there is one. The viewer ends in each case, so a
        // message is not followed by an empty help box.
        EXPECT_TRUE(run_viewer(pc, "T.QDH", {KEY_ENTER})) << c.what;
        if (c.message) {
            ASSERT_EQ(log.screens.size(), 1u) << c.what;
            EXPECT_NE(log.screens[0].find(c.message), std::string::npos) << c.what << "\n" << log.screens[0];
            EXPECT_NE(log.screens[0].find("<C> Continue"), std::string::npos) << c.what;
        } else {
            // A missing index is passed over in silence: no message and no key read, although the
            // help file has the section.
            EXPECT_EQ(log.screens.size(), 0u) << c.what;
        }
        EXPECT_EQ(vpc::open_file_count(), 0) << c.what;
    }
}

TEST(HelpViewer, AHelpFileThatIsADirectoryOrCannotBeReadIsSaidSo) {
    ScriptedPc pc;
    use_drive_c_directories();
    // The name exists but is a directory, so the message has to differ from that of a missing
    // file.
    std::filesystem::create_directories(pc.directory + "/T.QDH");
    set_topic("mail");
    ScreenLog log(pc);
    EXPECT_TRUE(run_viewer(pc, "T.QDH", {KEY_ENTER}));
    EXPECT_TRUE(log.showed("[C:\\T.QDH] Cannot be read."));

    // Without a configure name there is no configuration help file.
    ScriptedPc unnamed;
    use_drive_c_directories();
    run_state.help_file_name.set("");
    // The item has a label but no mark, so it asks for the configuration's help, which has no name
    // here. The message then speaks of the configure name, since there is no path to show.
    run_state.help_topic.set("<1> Opt-1");
    ScreenLog none(unnamed);
    unnamed.host.press(KEY_ENTER);
    help_on_topic();
    EXPECT_TRUE(none.showed("No help file: no configure name given.")) << none.screens.at(0);
}

// Files the program never writes: shown cut or passed over, never a crash or
// a hang, every file closed at the end.
TEST(HelpViewer, HelpFilesNotAsTheProgramWritesThem) {
    std::string long_line(100, 'L');
    std::vector<std::string> many = {"!!qdh!!", "||mail||"};
    // Twenty lines are six more than the box shows. The numbers let the test tell the last line
    // shown, 14, from the first one left out.
    for (int i = 1; i <= 20; ++i) many.push_back("line " + std::to_string(i));
    many.insert(many.end(), {"||", "||next||", "after", "||"});
    struct Case {
        const char* what;
        std::string help;
        std::string index;            // "" : the program's own index of the file
        std::vector<std::string> shown;   // texts that the box shows
        std::vector<std::string> not_shown;
    };
    // The fill character FF behind an expected text shows that the line ends there: "m" is the
    // whole line, and 64 L's are not followed by another. Offsets that cannot be read as a number
    // lead to a scan that still finds the section. Cases with nothing listed only have to come
    // back with their files closed.
    const Case cases[] = {
        {"a section longer than the box: 14 text lines and the closing line", help_text(many), "",
         {"line 1", "line 14", "\xFF||\xFF"}, {"line 15", "line 20"}},
        {"a line longer than a help line is cut to 64",
         help_text({"!!qdh!!", "||mail||", long_line, "||"}), "", {std::string(64, 'L') + "\xFF"},
         {std::string(65, 'L')}},
        {"no closing line", "!!qdh!!\r\n||mail||\r\nlast words", "", {"last words"}, {}},
        {"LF-only lines", "!!qdh!!\n||mail||\nlf text\n||\n", "", {"lf text"}, {}},
        {"CR-only lines are one long line", "!!qdh!!\r||mail||\rcr text\r||\r", "mail\r\n0\r\n", {}, {"cr text"}},
        {"a NUL byte ends its line's text", std::string("!!qdh!!\r\n||mail||\r\nbe\0fore\r\nafter\r\n||\r\n", 36), "",
         {"be\xFF", "after"}, {"fore"}},
        {"an offset past the end of the file", help_text({"!!qdh!!", "||mail||", "m", "||"}), "mail\r\n99999\r\n",
         {}, {}},
        {"a garbage offset", help_text({"!!qdh!!", "||mail||", "m", "||"}), "mail\r\n-x7\r\n \r\n", {"m\xFF"}, {}},
        {"an offset into the middle of a line", help_text({"!!qdh!!", "xx||mail||", "m", "||"}), "mail\r\n11\r\n",
         {}, {}},
        {"an offset of 20 digits", help_text({"!!qdh!!", "||mail||", "m", "||"}),
         "mail\r\n99999999999999999999\r\n", {}, {}},
        {"an index without offsets", help_text({"!!qdh!!", "||mail||", "m", "||"}), "mail\r\n", {"m\xFF"}, {}},
        {"a Ctrl-Z ends the text", "!!qdh!!\r\n||mail||\r\nm\r\n\x1A||\r\nhidden\r\n", "", {"m\xFF"}, {"hidden"}},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        use_drive_c_directories();
        write_host_file(pc.directory + "/T.QDH", c.help);
        // An index is given only where it must not fit the help file, as with offset 11, two bytes
        // into the line that starts at 9. For the others re-indexing makes it, and so has to cope
        // with the same odd bytes.
        if (c.index.empty())
            reindex_help("T.QDH");
        else
            write_host_file(pc.directory + "/T.qdx", c.index);
        set_topic("mail");
        ScreenLog log(pc);
        // The result is not checked, since the cases differ in how soon the search runs out. The
        // two Right keys make the viewer search on from the odd place, and Esc ends it if it still
        // waits by then.
        run_viewer(pc, "T.QDH", {KEY_RIGHT, KEY_RIGHT, KEY_ESC});
        // The screens are joined, so a text counts as shown if it stood in any box, and one that
        // must not appear is looked for in all of them.
        std::string all;
        for (const std::string& screen : log.screens) all += screen;
        for (const std::string& text : c.shown) EXPECT_NE(all.find(text), std::string::npos) << c.what << ": " << text;
        for (const std::string& text : c.not_shown)
            EXPECT_EQ(all.find(text), std::string::npos) << c.what << ": " << text;
        EXPECT_EQ(vpc::open_file_count(), 0) << c.what;
    }
}

// A configure name given with its drive and directory: the help file name
// carries them too, and is used as it stands.
TEST(HelpOnTopic, AConfigureNameWithItsDirectoryFindsItsHelpFile) {
    ScriptedPc pc;
    std::filesystem::create_directories(pc.directory + "/MENUS");
    write_host_file(pc.directory + "/MENUS/WORK.QDC", "!!qdc!!\r\nMSize=1\r\nMENU=Work\r\n   Opt1=Mail\r\n");
    write_host_file(pc.directory + "/MENUS/WORK.QDH", help_text({"!!qdh!!", "||Mail||", "work mail", "||"}));
    // Mail starts behind the header line of 9 bytes. The extension is in capitals here, where
    // re-indexing writes qdx in small letters, and the viewer has to find the index all the same.
    write_host_file(pc.directory + "/MENUS/WORK.QDX", "Mail\r\n9\r\n \r\n \r\n");
    ScreenLog log(pc);
    for (uint16_t key : {KEY_ENTER, KEY_HOME, KEY_LEFT}) pc.host.press(key);
    // The whole program runs here, not just the viewer. The three keys log three screens, and the
    // fourth is the help box asking for a key that does not come; the run then stops with -1, the
    // program not having ended.
    EXPECT_EQ(pc.run({"C:\\MENUS\\WORK"}), -1);
    ASSERT_EQ(log.screens.size(), 4u);
    EXPECT_NE(log.screens[3].find("work mail"), std::string::npos) << log.screens[3];
    // Both files are shared by the whole test program. Left open, they would still count as open
    // in the tests that follow and stand in the way of their own use of text_input and
    // text_output.
    text_close(text_input);   // the viewer still waits with its files open
    text_close(text_output);
}

}  // namespace
