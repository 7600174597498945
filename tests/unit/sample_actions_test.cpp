// The demo configurations' choices do what their names say: the program on
// the virtual PC with C: on the source tree, as `build/qdk samples/demo` is
// run from there, picking a choice and watching the screen, the commands
// run, the printer stream and the keyboard buffer.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/platform.h"
#include "support/scripted_pc.h"

using namespace test;
namespace fs = std::filesystem;

namespace {

const fs::path SOURCE_ROOT = fs::path(__FILE__).parent_path().parent_path().parent_path();

struct Case {
    const char* sample;
    const char* what;
    std::vector<uint16_t> keys;     // after the start box; characters typed, or key codes
    std::string command;            // the command run, if any
    std::string printed;            // what reached the printer
    std::vector<uint16_t> buffer;   // the keystrokes left for the shell
    std::vector<std::string> shown; // texts on the screen at the last key read
};

TEST(SampleActions, TheDemosChoicesDoWhatTheirNamesSay) {
    const char* const LINUX = "samples/demo";
    const char* const DOS = "samples\\dos\\DEMO";
    const uint16_t RETURN_KEY = 0x1C0D;
    const Case cases[] = {
        {LINUX, "Files, List all: typed into the shell", {'1', '1'}, "", "",
         {'l', 's', ' ', '-', 'l', 'a', RETURN_KEY}, {}},
        {LINUX, "Files, List here: lists the directory", {'1', '6'}, "ls -l", "", {}, {}},
        {LINUX, "Snippets, Count to: a number typed for Code-2", {'5', '9', KEY_DOWN, '2', '5', KEY_ENTER},
         "seq -s ' ' 1 25", "", {}, {}},
        {LINUX, "Snippets, Print note", {'5', '4'}, "", "Call back at 3", {}, {}},
        {LINUX, "Snippets, Date stamp: one line", {'5', '8'}, "", "", {}, {"date +%F"}},
        {LINUX, "Editor keys, Vi recipes: three lines", {'4', '7'}, "", "", {},
         {":w  write", ":q  quit", ":wq write, quit"}},
        {DOS, "Files, Wide list: typed at the DOS prompt", {'1', '1'}, "", "",
         {'D', 'I', 'R', ' ', '/', 'W', RETURN_KEY}, {}},
        {DOS, "Files, List here: lists the directory", {'1', '5'}, "DIR /W", "", {}, {}},
        {DOS, "Files, Find files: the pattern offered", {'1', '6', KEY_ENTER}, "DIR *.QDC", "", {}, {}},
        {DOS, "Time, Back in: a number typed for Code-2", {'3', '4', KEY_DOWN, '5', KEY_ENTER}, "", "", {},
         {"Back in 5 minutes"}},
        {DOS, "Help, Print note", {'4', '2'}, "", "Back at 3", {}, {}},
        {DOS, "Notes, Day plan: three lines", {'5', '1'}, "", "", {}, {"9  Mail", "11 Call Ann", "14 Report"}},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        vpc::machine().drives[0].host_root = SOURCE_ROOT.string();
        std::string last_screen;
        pc.host.on_key_read = [&](int) {
            last_screen.clear();
            for (int row = 0; row < 25; ++row) last_screen += pc.row(row) + "\n";
        };
        pc.host.press(KEY_ENTER);   // the start box
        for (uint16_t key : c.keys) pc.host.press(key < 0x100 ? key_for_char(char(key)) : key);
        pc.run({c.sample});
        EXPECT_EQ(pc.host.commands, c.command.empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{c.command})
            << c.what;
        EXPECT_EQ(vpc::machine().printer_output, c.printed) << c.what;
        EXPECT_EQ(vpc::keyboard_buffer(), c.buffer) << c.what;
        for (const std::string& text : c.shown)
            EXPECT_NE(last_screen.find(text), std::string::npos) << c.what << ": " << text;
    }
}

}  // namespace
