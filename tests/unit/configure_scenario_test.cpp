// A new user's way through configure mode on the virtual PC: from no
// configure file to a saved menu of their own, used after a new start.
#include <gtest/gtest.h>

#include "model/model.h"
#include "platform/vpc/vpc.h"
#include "support/scripted_pc.h"

using namespace test;

namespace {

constexpr uint8_t LEFT_SHIFT = 0x02;

std::string crlf(const std::string& text) {
    std::string result;
    for (char c : text) result += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return result;
}

class Keys {
public:
    explicit Keys(ScriptedPc& pc) : pc_(pc) {}
    Keys& pick(const std::string& letters) {
        for (char c : letters) pc_.host.press(typed_key(c));
        return *this;
    }
    // Clears a prompt's field and types the answer, Return after it unless
    // the field is full.
    Keys& answer(const std::string& text, size_t max_length) {
        pc_.host.press(KEY_DOWN);
        pc_.host.type(text);
        if (text.size() < max_length) pc_.host.press(KEY_ENTER);
        return *this;
    }
    Keys& key(uint16_t code, uint8_t shift = 0) {
        pc_.host.press(code, shift);
        return *this;
    }

private:
    ScriptedPc& pc_;
};

TEST(ConfigureScenario, FromNothingToASavedMenuThatWorksAfterANewStart) {
    ScriptedPc pc;
    ScreenLog log(pc);
    Keys keys(pc);
    keys.key(KEY_ENTER);                         // the start box
    keys.pick("cs1").answer("Mail", 19).answer("m", 2);   // Configure, Step by Step, option 1
    keys.pick("1").answer("Dir", 11).answer("d", 2);      // its choice 1: #3 opens
    keys.pick("1").answer("Tools", 14);          // the main menu's name
    keys.pick("5").pick("dir").key(KEY_BACKSPACE, LEFT_SHIFT).key(KEY_ENTER)
        .key(KEY_BACKSPACE, LEFT_SHIFT).key(KEY_ENTER);   // Code-1: dir, then Return recorded
    keys.pick("a").pick("g");                    // Keystrokes to Keyboard Buffer
    keys.pick("r").pick("r").pick("r").pick("r");         // #3, #2, #1, the entry box
    keys.key(KEY_ESC).pick("r");                 // the quit dialog warns; back to the menu
    keys.pick("su").pick("o").answer("1", 3);    // Utilities, one option
    keys.pick("u").pick("c").pick("1").answer("1", 3).pick("r");   // one choice
    keys.pick("u").pick("s").answer("C:\\MYMENU", 45).pick("c");   // save, confirmed
    keys.pick("f").key(KEY_ESC).pick("q");       // first menu, quit
    EXPECT_EQ(pc.run({}), 0);
    EXPECT_TRUE(pc.host.keys.empty());
    EXPECT_TRUE(log.showed("Will quit quillDeskKit. Configure changed, but not saved."));
    EXPECT_TRUE(log.showed("Save Configure as [C:\\MYMENU.qdc]"));
    EXPECT_NE(log.screens.back().find("Will quit quillDeskKit."), std::string::npos);
    EXPECT_EQ(log.screens.back().find("not saved"), std::string::npos);

    EXPECT_EQ(read_host_file(pc.directory + "/MYMENU.qdc"),
              crlf("!!qdc!!\n"
                   "MSize=1\n"
                   "  OSize1=1\n"
                   "MKey=m23456789\n"
                   "  OKey1=d23456789\n"
                   "SCANCODE=68\n"
                   "KEYMASK=0\n"
                   " \n"
                   "MENU=Tools\n"
                   " \n"
                   "   Opt1=Mail\n"
                   "      Cho11=Dir\n"
                   "         Show11=None\n"
                   "         User Input11=No\n"
                   "         User Type11=Alpha\n"
                   "         User Length11=11\n"
                   "         Code one11=dir{RETURN}\n"
                   "         Code two11=\n"
                   "         Code three11=\n"
                   "         Code Action11=Keystrokes to Keyboard Buffer\n"));

    // A new start with the saved file: the option and the choice by their
    // new keys; the keystrokes are left for the program underneath (the
    // file keeps the characters of typed keys, not their scan codes).
    pc.host.keys.clear();
    keys.key(KEY_ENTER).pick("md");
    EXPECT_EQ(pc.run({"C:\\MYMENU"}), 0);
    EXPECT_TRUE(pc.host.keys.empty());
    EXPECT_EQ(vpc::keyboard_buffer(), (std::vector<uint16_t>{0x0064, 0x0069, 0x0072, 0x1C0D}));
}

}  // namespace
