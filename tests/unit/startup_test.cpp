// Start-up: the command line, the file names, the directories, the start box
// and the exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/platform.h"
#include "shared/expected_screens.h"
#include "configure/file_dialogs.h"
#include "startup/program.h"
#include "support/scripted_pc.h"

using namespace test;

namespace {

// The cases together fix the rule: the first two arguments count and a third is ignored, whatever
// it holds. An exact lower-case "/r" among those two sets resident; of the rest, the last one that
// is not empty becomes the name. So {"a", "/r"} gives "a" and resident, while {"a", "b", "/r"}
// gives "b" and not resident.
TEST(Startup, TheCommandLineRule) {
    struct Case {
        std::vector<const char*> arguments;
        const char* name;
        bool resident;
    };
    // "/R" and "/r " differ from the switch by case and by one blank, and therefore count as
    // names. The rows with an empty string show that it does not wipe out a name given in the
    // other place.
    const Case cases[] = {
        {{}, "", false},
        {{"/r"}, "", true},
        {{"/R"}, "/R", false},
        {{"/r "}, "/r ", false},
        {{"work"}, "work", false},
        {{"a", "b"}, "b", false},
        {{"/r", "a"}, "a", true},
        {{"a", "/r"}, "a", true},
        {{"a", "b", "/r"}, "b", false},
        {{"a", "b", "c"}, "b", false},
        {{"", "x"}, "x", false},
        {{"x", ""}, "x", false},
        {{"/r", "/r"}, "", true},
    };
    for (const Case& c : cases) {
        CommandLine line = read_command_line(int(c.arguments.size()), c.arguments.data());
        std::string shown;
        // The quotes make a trailing blank or an empty argument visible in a failure message.
        for (auto* a : c.arguments) shown += std::string("\"") + a + "\" ";
        EXPECT_STREQ(line.configure_name, c.name) << shown;
        EXPECT_EQ(line.resident, c.resident) << shown;
    }
}

// Runs the program through the start box and the quit dialog. A configure
// name comes first with the box of its missing file ("Not a Configure").
int run_and_quit(ScriptedPc& pc, const std::vector<std::string>& arguments) {
    // The pointers borrow the text of arguments, which stays alive and unchanged until the run is
    // over.
    std::vector<const char*> pointers;
    for (auto& argument : arguments) pointers.push_back(argument.c_str());
    // The parser itself decides whether the extra Enter is queued, because "/r" alone gives no
    // name and brings no box of a missing file. One Enter too many or too few would shift the
    // later keys to the wrong box.
    if (read_command_line(int(pointers.size()), pointers.data()).configure_name[0] != 0)
        pc.host.press(KEY_ENTER);
    pc.host.press(KEY_ENTER);
    // Esc opens the quit dialog from the menu and q picks Quit there; the result is the program's
    // exit code.
    pc.host.press(KEY_ESC);
    pc.host.press(key_for_char('q'));
    return pc.run(arguments);
}

TEST(Startup, NoArgumentsGiveTheDefaultModelAndNoFileNames) {
    ScriptedPc pc;
    EXPECT_EQ(run_and_quit(pc, {}), 0);
    EXPECT_STREQ(run_state.configure_file_name, "");
    EXPECT_STREQ(run_state.help_file_name, "");
    // Directories are kept with their closing backslash, ready for a file name to be put straight
    // behind them.
    EXPECT_STREQ(run_state.configure_directory, "C:\\");
    EXPECT_STREQ(run_state.program_directory, "C:\\");
    EXPECT_STREQ(configure.menu_name, "Menu Name");
    EXPECT_STREQ(run_state.screen_tag, "quillDeskKit v1.0");
    EXPECT_EQ(run_state.resident, 0);
}

// The extension is added without looking at what the name ends in, so "work.qdc" becomes
// "work.qdc.qdc". No help file exists on these PCs, which is why the help names keep the case that
// was typed.
TEST(Startup, FileNamesGetTheirExtensionsEvenWhenTheNameHasOne) {
    struct Case {
        const char* name;
        const char* configure_file;
        const char* help_file;
    };
    const Case cases[] = {
        {"work", "work.qdc", "work.qdh"},
        {"work.qdc", "work.qdc.qdc", "work.qdc.qdh"},
        {"/R", "/R.qdc", "/R.qdh"},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        EXPECT_EQ(run_and_quit(pc, {c.name}), 0) << c.name;
        EXPECT_STREQ(run_state.configure_file_name, c.configure_file);
        EXPECT_STREQ(run_state.help_file_name, c.help_file);
    }
}

TEST(Startup, ANameTooLongForItsFieldIsRefusedNotCut) {
    ScriptedPc pc;
    std::string name(41, 'n');   // 41 + ".qdc" is 45 characters, one too many
    EXPECT_EQ(pc.run({name}), 1);
    EXPECT_EQ(vpc::machine().standard_output, "Configure name too long\n");
    // No key was read, so the refusal comes before the first box opens.
    EXPECT_EQ(pc.host.keys_read, 0);
    // 40 characters and ".qdc" make 44, the longest name the field takes.
    ScriptedPc fits;
    EXPECT_EQ(run_and_quit(fits, {std::string(40, 'n')}), 0);
}

TEST(Startup, TheHelpFileFoundAlongThePathGivesTheConfigureDirectory) {
    ScriptedPc pc;
    std::filesystem::create_directories(pc.directory + "/menus");
    std::ofstream(pc.directory + "/menus/work.qdh") << "x";
    // C:\OTHER does not exist and is passed over. C:\MENUS matches the host's lower-case "menus",
    // since DOS names are compared without regard to case.
    vpc::set_environment("PATH", "C:\\OTHER;C:\\MENUS");
    EXPECT_EQ(run_and_quit(pc, {"work"}), 0);
    EXPECT_STREQ(run_state.configure_directory, "C:\\MENUS\\");
    EXPECT_STREQ(run_state.help_file_name, "WORK.QDH");   // upper-cased by the search
    EXPECT_STREQ(run_state.program_directory, "C:\\");

    ScriptedPc here;   // the current directory comes first
    std::ofstream(here.directory + "/work.qdh") << "x";
    std::filesystem::create_directories(here.directory + "/menus");
    std::ofstream(here.directory + "/menus/work.qdh") << "x";
    vpc::set_environment("PATH", "C:\\MENUS");
    EXPECT_EQ(run_and_quit(here, {"work"}), 0);
    EXPECT_STREQ(run_state.configure_directory, "C:\\");

    // With no help file anywhere the configure directory falls back to the current one, and the
    // help name stays as typed instead of being upper-cased.
    ScriptedPc missing;
    EXPECT_EQ(run_and_quit(missing, {"work"}), 0);
    EXPECT_STREQ(run_state.configure_directory, "C:\\");
    EXPECT_STREQ(run_state.help_file_name, "work.qdh");
}

// A name with a drive or a directory, as DOS finds it: the directory made
// full against that drive's current directory becomes the configure
// directory, the name part the configure name, so that Save with its initial
// text writes over that same file.
TEST(Startup, ANameWithItsDirectoryIsReadFromThereAndSavedBackOverIt) {
    struct Case {
        const char* name;
        const char* current;   // the current directory of C:
        const char* directory;
        const char* host_file;
    };
    const Case cases[] = {
        {"C:\\SUB\\MENU", "", "C:\\SUB\\", "SUB/MENU.QDC"},
        {"SUB\\MENU", "", "C:\\SUB\\", "SUB/MENU.QDC"},
        {"..\\SUB\\MENU", "OTHER", "C:\\SUB\\", "SUB/MENU.QDC"},
        {"C:SUB\\MENU", "OTHER", "C:\\OTHER\\SUB\\", "OTHER/SUB/MENU.QDC"},
        {"c:menu", "OTHER", "C:\\OTHER\\", "OTHER/MENU.QDC"},
        {"D:MENU", "", "D:\\MENUS\\", "d/MENUS/MENU.QDC"},
        {"D:\\MENU", "", "D:\\", "d/MENU.QDC"},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        for (const char* directory : {"/SUB", "/OTHER/SUB", "/d/MENUS"})
            std::filesystem::create_directories(pc.directory + directory);
        std::string error;
        ASSERT_TRUE(vpc::mount_drives("D=" + pc.directory + "/d", error)) << error;
        // The drive just mounted is the last in the list and C: the first. A current directory is
        // stored without drive or outer backslashes, and an empty one means the root.
        vpc::machine().drives.back().current = "MENUS";
        vpc::machine().drives.front().current = c.current;
        std::string host_file = pc.directory + "/" + c.host_file;
        // The smallest file that loads: the signature line and one setting. The program asks for
        // MENU.qdc or menu.qdc and still finds MENU.QDC.
        write_host_file(host_file, "!!qdc!!\r\nMENU=Found it\r\n");
        // The file exists, so no box reports it missing. run_and_quit would queue an Enter for
        // that box and put the later keys out of step.
        pc.host.press(KEY_ENTER);   // the start box
        pc.host.press(KEY_ESC);
        pc.host.press(key_for_char('q'));
        EXPECT_EQ(pc.run({c.name}), 0) << c.name;
        EXPECT_STREQ(configure.menu_name, "Found it") << c.name;
        EXPECT_STREQ(run_state.configure_directory, c.directory) << c.name;
        // The name keeps the case it was typed in; "c:menu" is the one lower-case row.
        EXPECT_STREQ(run_state.configure_file_name, c.name[0] == 'c' ? "menu.qdc" : "MENU.qdc") << c.name;

        // The log starts after the first run, so it holds the screens of the save dialog alone.
        ScreenLog log(pc);
        pc.host.press(KEY_ENTER);          // the save prompt with its initial text
        pc.host.press(key_for_char('c'));  // over the file that is there
        EXPECT_TRUE(run_screen(pc, save_configure_dialog)) << c.name;
        std::string shown = std::string("[") + c.directory + run_state.configure_file_name.c_str() + "] Already Exists.";
        EXPECT_TRUE(log.showed(shown)) << c.name << ": " << shown;
        // The file written above has no "MSize=" line. Finding one shows that the save went to
        // this same host file and not to another spelling or directory.
        EXPECT_NE(read_host_file(host_file).find("MSize="), std::string::npos) << c.name;
    }
}

// The program directory and the configure directory are separate: the first follows the installed
// program to C:\BIN\, while the second stays at the current directory C:\.
TEST(Startup, TheProgramDirectoryIsWhereQdkExeIsFound) {
    ScriptedPc pc;
    std::filesystem::create_directories(pc.directory + "/bin");
    std::ofstream(pc.directory + "/bin/qdk") << "program";
    vpc::install_program(pc.directory + "/bin/qdk");
    // With or without a configure name: the program's own help lies there.
    EXPECT_EQ(run_and_quit(pc, {}), 0);
    EXPECT_STREQ(run_state.program_directory, "C:\\BIN\\");
    EXPECT_STREQ(run_state.configure_directory, "C:\\");
    EXPECT_EQ(run_and_quit(pc, {"work"}), 0);
    EXPECT_STREQ(run_state.program_directory, "C:\\BIN\\");

    ScriptedPc outside;   // a program outside C: gets a drive of its own
    // mkdtemp writes the name it chose over the six X's, so the pattern must be a writable array
    // and not a string literal.
    char pattern[] = "/tmp/qdk-program-XXXXXX";
    std::string program_directory = mkdtemp(pattern);
    std::ofstream(program_directory + "/qdk") << "program";
    vpc::install_program(program_directory + "/qdk");
    EXPECT_EQ(run_and_quit(outside, {"work"}), 0);
    EXPECT_STREQ(run_state.program_directory, "D:\\");
    std::filesystem::remove_all(program_directory);
}

// The root gives "C:\" with a single backslash, not two; a directory below it gets one on both
// sides. The text follows the current drive, hence D: once that is made current.
TEST(Startup, CurrentDirectoryText) {
    ScriptedPc pc;
    EXPECT_STREQ(current_directory_text(), "C:\\");
    std::string error;
    ASSERT_TRUE(vpc::mount_drives("D=" + pc.directory, error)) << error;
    vpc::machine().current_drive = 'D';
    vpc::machine().drives.back().current = "MENUS";
    EXPECT_STREQ(current_directory_text(), "D:\\MENUS\\");
}

TEST(Startup, ACurrentDirectoryTooLongForItsFieldIsRefusedNotCut) {
    struct Case {
        int length;
        const char* text_start;   // "" when the text must be empty
    };
    // "C:\" + directory + "\" must fit 44 characters: directories up to 40.
    for (const Case& c : {Case{40, "C:\\"}, Case{41, ""}, Case{44, ""}, Case{60, ""}}) {
        ScriptedPc pc;
        // Two parts of together exactly c.length characters: for 40, 38 times D and then "\E".
        std::string directory = std::string(c.length - 2, 'D') + "\\E";
        vpc::machine().drives.front().current = directory;
        std::string text = current_directory_text().c_str();
        // An empty text is the sign for "too long", and the program turns it into exit code 1
        // before it reads a key. A directory of 44 characters would fit the field alone but not
        // with "C:\" and the closing backslash.
        if (c.text_start[0] == 0) {
            EXPECT_EQ(text, "") << c.length;
            EXPECT_EQ(pc.run({"m"}), 1);
            EXPECT_EQ(vpc::machine().standard_output, "Current directory too long\n");
            EXPECT_EQ(pc.host.keys_read, 0);
        } else {
            EXPECT_EQ(text, "C:\\" + directory + "\\") << c.length;
        }
    }
}

TEST(Startup, TheStartBoxThenTheMenusThenCursorBack) {
    ScriptedPc pc;
    set_cursor_position(5, 20);
    const expected::Screen& start_box = expected::walk().front();
    // The callback runs as a key is asked for, counted from 0. At 0 the start box is on the screen
    // and its key has not been handed over yet, the one moment when box and hidden cursor can both
    // be checked.
    pc.host.on_key_read = [&](int n) {
        if (n == 0) {
            EXPECT_EQ(expected::compare(start_box, vpc::screen_cell_at), "");
            EXPECT_EQ(cursor_shape() & 0x2000, 0x2000) << "the cursor is hidden";
        }
    };
    EXPECT_EQ(run_and_quit(pc, {}), 0);
    // The position comes back as row times 256 plus column, so column 5 in row 20 reads as 20 << 8
    // | 5. The shape expected next has the hiding bit 0x2000 clear.
    EXPECT_EQ(cursor_position(), 20 << 8 | 5);
    EXPECT_EQ(cursor_shape(), 0x0608);
}

TEST(Startup, TheStartBoxClosesOnReturnEscOrC) {
    for (uint16_t close : {uint16_t(KEY_ENTER), uint16_t(KEY_ESC), key_for_char('c'), key_for_char('C')}) {
        ScriptedPc pc;
        pc.host.press(close);
        // The one key closes the start box and none is left to quit with, so the run gives -1
        // instead of an exit code. The screen then holds the menu, the second of the expected
        // walk.
        EXPECT_EQ(pc.run({}), -1);
        EXPECT_EQ(expected::compare(expected::walk()[1], vpc::screen_cell_at), "") << close;
    }
}

TEST(Startup, TheResidentSwitchInEitherPlaceStaysResidentAfterOneBox) {
    for (std::vector<std::string> arguments : {std::vector<std::string>{"/r"}, {"work", "/r"}, {"/r", "work"}}) {
        // The number of boxes happens to equal the number of arguments: "/r" alone meets the start
        // box, and a name beside it adds the box of the missing file. Neither the menu nor the
        // quit dialog asks for a key.
        ScriptedPc pc;
        // A name's missing configure file is reported in a box of its own first.
        for (size_t box = 0; box < arguments.size(); ++box) pc.host.press(KEY_ENTER);
        EXPECT_EQ(pc.run(arguments), 0);
        EXPECT_EQ(pc.host.keys_read, int(arguments.size()));
        EXPECT_GT(pc.host.resident_paragraphs, 0) << arguments.size();
        EXPECT_EQ(vpc::machine().standard_output, "");
    }
}

TEST(Startup, AVideoModeWithoutEightyColumnsEndsAtTheFirstBox) {
    ScriptedPc pc;
    // Mode 1 is a text mode of 40 columns. No key is queued, because the program has to end
    // without waiting for one.
    vpc::set_video_mode(1);
    set_cursor_position(3, 9);
    EXPECT_EQ(pc.run({}), 1);
    EXPECT_EQ(vpc::machine().standard_output, "video must be in 80 column txt mode\n");
    EXPECT_EQ(cursor_position(), 9 << 8 | 3) << "the cursor is given back";
    EXPECT_EQ(cursor_shape(), 0x0608) << "and shown";
}

}  // namespace
