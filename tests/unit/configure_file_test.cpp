// The configure file on the virtual PC: key-code text, the writer's layout,
// the reader's rules, save-then-load, directories, failures, the start-up
// load and the shipped samples.
#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "help/help_index.h"
#include "configure/save_and_load.h"
#include "files/configure_file.h"
#include "files/help_file.h"
#include "platform/vpc/dos_files.h"
#include "screen/screen.h"
#include "support/scripted_pc.h"

using namespace test;
namespace fs = std::filesystem;

namespace {

// Three steps up from tests/unit/configure_file_test.cpp: the unit directory, then tests, then the
// root. Moving this test to another depth needs another number of parent_path calls, or the sample
// tests look in the wrong tree.
const fs::path SOURCE_ROOT = fs::path(__FILE__).parent_path().parent_path().parent_path();

// The text passed in must carry bare "\n" ends: a "\r\n" already in it would come out as "\r\r\n".
std::string crlf(const std::string& text) {
    std::string result;
    for (char c : text) result += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return result;
}

// One position of a KeyCode, whose character, scan code and shift flags lie in three parallel
// arrays. The defaulted comparison lets a whole vector of keys be checked in one EXPECT_EQ.
struct Key {
    char character;
    uint8_t scan;
    uint8_t flags;
    bool operator==(const Key&) const = default;
};
// Stops at the first zero character, as the text does, so scan codes or flags stored behind the
// end stay unseen here. A test that cares about them has to look into the arrays itself.
std::vector<Key> keys_of(const KeyCode& code) {
    std::vector<Key> keys;
    for (int i = 0; i < KEY_CODE_LENGTH && code.text.data[i] != 0; ++i)
        keys.push_back({code.text.data[i], code.scan_codes[i], code.shift_flags[i]});
    return keys;
}
// Lets the test library print a key as three numbers. The character goes through uint8_t first, so
// that char(200) prints as 200 where char is signed, and not as -56.
std::ostream& operator<<(std::ostream& out, const Key& key) {
    return out << "{" << int(uint8_t(key.character)) << "," << int(key.scan) << "," << int(key.flags) << "}";
}

// The reverse of keys_of. The caller must pass no more keys than a KeyCode holds, since nothing is
// checked here.
KeyCode recorded(const std::vector<Key>& keys) {
    KeyCode code;
    // The zeros end the text after the last key and fill the unused positions, which the
    // byte-for-byte comparison of two models relies on.
    memset(&code, 0, sizeof code);
    for (size_t i = 0; i < keys.size(); ++i) {
        code.text.data[i] = keys[i].character;
        code.scan_codes[i] = keys[i].scan;
        code.shift_flags[i] = keys[i].flags;
    }
    return code;
}

// Loads a file of these lines (magic first) into the default model.
int load_lines(ScriptedPc& pc, const std::string& text) {
    // The directory of the virtual PC is what it sees as C:\, so the host path and the DOS path
    // name one file. A second call in the same test overwrites the first file.
    write_host_file(pc.directory + "/T.QDC", crlf(text));
    return load_configure("C:\\T.QDC");
}

// Used in both directions: loading it must give the expected model, and saving that model must
// give these bytes back. Spaces therefore count, among them the indents and the single space on
// the separator lines.
const char EXAMPLE[] =
    "!!qdc!!\n"
    "MSize=1\n"
    "  OSize1=1\n"
    "MKey=123456789\n"
    "  OKey1=123456789\n"
    "SCANCODE=68\n"
    "KEYMASK=0\n"
    " \n"
    "MENU=Menu Name\n"
    " \n"
    "   Opt1=Opt-1\n"
    "      Cho11=Cho1-1\n"
    "         Show11=None\n"
    "         User Input11=No\n"
    "         User Type11=Alpha\n"
    "         User Length11=11\n"
    "         Code one11=dir{RETURN}\n"
    "         Code two11=\n"
    "         Code three11=\n"
    "         Code Action11=Keystrokes to Keyboard Buffer\n";

// The prefix comes from the flags: 0x08 is Alt, 0x04 is Ctrl and either bit of 0x03 is Shift. So
// 0x0C gives "CTRL-ALT-", and 0x0E, which has a shift bit as well, gives the same prefix.
TEST(KeyCodeText, Encode) {
    struct Case {
        std::vector<Key> keys;
        const char* text;
    };
    const Case cases[] = {
        {{{1, 0x68, 0x0C}}, "{CTRL-ALT-F1}"},
        {{{13, 0x1C, 0}}, "{RETURN}"},
        {{{9, 0x0F, 0x02}}, "{SH-TAB}"},
        {{{'A', 0x1E, 0x02}}, "A"},                    // printable: the character only
        {{{'{', 0x1A, 0x02}, {'}', 0x1B, 0x02}}, "{}"},
        {{{1, 0x3B, 0x04}}, "{CTRL-F1}"},
        {{{1, 0x3B, 0x08}}, "{ALT-F1}"},
        {{{1, 0x3B, 0x01}}, "{SH-F1}"},
        {{{1, 0x44, 0x70}}, "{F10}"},                  // lock bits are not written
        {{{1, 0x01, 0x0E}}, "{CTRL-ALT-ESC}"},        // Ctrl and Alt beat Shift
        {{{1, 0x90, 0}}, "{#144}"},                    // a scan code without a name
        {{{char(200), 0, 0}}, "{-0-#200}"},
        {{}, ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(encode_key_code(recorded(c.keys)), c.text) << c.text;
    // Sixteen keys of the longest form make the longest Code line.
    std::vector<Key> longest(16, Key{13, 0x1C, 0x0C});
    // "{CTRL-ALT-RETURN}" is 17 characters: two braces, nine for the prefix and six for the name.
    // Sixteen of them make 272, without any number behind the name.
    EXPECT_EQ(encode_key_code(recorded(longest)).length(), 16u * 17);
}

// The flags of a braced key start at 128, to which CTRL- adds 4, ALT- adds 8 and SH- adds 3, so
// CTRL-ALT- gives 140. The prefix also picks the range of scan codes searched, which is why F1
// becomes 59, 84, 94 or 104. A plain character gets neither scan code nor flags.
TEST(KeyCodeText, DecodeWithTheKeyRangeRule) {
    struct Case {
        const char* text;
        std::vector<Key> keys;
    };
    const Case cases[] = {
        {"{CTRL-ALT-F1}", {{1, 104, 140}}},
        {"{CTRL-F1}", {{1, 94, 132}}},
        {"{SH-F1}", {{1, 84, 131}}},
        {"{F1}", {{1, 59, 128}}},
        {"{ALT-F1}", {{1, 104, 136}}},
        {"{CTRL-5}", {{1, 76, 132}}},
        {"{RETURN}", {{13, 28, 128}}},
        {"{TAB}", {{9, 15, 128}}},
        {"{SH-TAB}", {{9, 15, 131}}},
        {"{F11}", {{1, 0, 128}}},
        {"{ctrl-alt-f1}", {{1, 104, 140}}},
        {"{CTRL-ALT-SH-F2}", {{1, 105, 143}}},
        {"{CTRL-SH-F1}", {{1, 94, 135}}},
        {"{>}{<}", {{1, 0x34, 128}, {1, 0x33, 128}}},
        {"{\\}", {{1, 0x2B, 128}}},
        {"A", {{'A', 0, 0}}},
        {"a{b}c", {{'a', 0, 0}, {1, 48, 128}, {'c', 0, 0}}},
        {"x}F1}y", {{'x', 0, 0}, {1, 59, 128}, {'y', 0, 0}}},   // "}" opens a braced key too
        {"ab{F1", {{'a', 0, 0}, {'b', 0, 0}, {1, 59, 128}}},     // no closing brace: to the end
        {"{", {{1, 0, 128}}},
        {"{}", {{1, 0, 128}}},
        {"{CTRL-ALT}", {{1, 0, 132}}},   // "ALT-" is not in it
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(keys_of(decode_key_code(c.text)), c.keys) << c.text;
    // At most 16 keys; the rest of the value is ignored.
    KeyCode code = decode_key_code("abcdefghijklmnop{F1}qrs");
    // The seventeenth key would be {F1}. Its scan code is checked directly, because keys_of stops
    // at the end of the text and would not show a code left behind it.
    EXPECT_STREQ(code.text, "abcdefghijklmnop");
    EXPECT_EQ(code.scan_codes[16], 0);
    std::string many;
    for (int i = 0; i < 40; ++i) many += "{F1}";
    EXPECT_EQ(keys_of(decode_key_code(many.c_str())).size(), 16u);
}

// The key-range rule read literally: every prefix row looked for anywhere in
// the text, the last one found deciding, then every scan code of its range
// tried from the highest down.
Key reference_braced_key(const std::string& braced) {
    // A row gives the text to look for, how many characters to take off the front when it is
    // found, and the scan codes to search. The first row has no prefix and stands for a key
    // without a modifier.
    struct Row {
        std::string prefix;
        size_t removed;
        int lowest, highest;
    };
    // The order decides: "CTRL-ALT-SH-F2" contains the text of several rows, and the last of them
    // must win. The count to remove is kept apart from the prefix because they can differ:
    // "CTRL-ALT" has 8 characters but takes off 9, the following dash included.
    const Row rows[] = {{"", 0, 0, 83},         {"ALT-", 4, 0, 113},     {"SH-", 3, 0, 93},
                        {"CTRL-", 5, 0, 103},   {"CTRL-ALT", 9, 0, 113}, {"CTRL-SH-", 8, 0, 103},
                        {"CTRL-ALT-SH-", 12, 104, 113}};
    std::string upper = braced;
    // The cast keeps characters above 127 from reaching toupper as negative values, which it does
    // not accept.
    for (char& c : upper) c = char(toupper(uint8_t(c)));
    const Row* range = &rows[0];
    // A prefix counts wherever it stands, not just at the front. The empty one is left out because
    // find would report it in any text.
    for (const Row& row : rows)
        if (!row.prefix.empty() && upper.find(row.prefix) != std::string::npos) range = &row;
    // Characters come off the front whatever stands there. "SH-ALT-F1" ends on the SH- row and
    // keeps "ALT-F1" as its name. The limit is needed for "CTRL-ALT": nine characters are to go
    // from a text of eight, and substr throws when it starts past the end.
    std::string name = upper.substr(std::min(range->removed, upper.size()));
    // What remains when no name matches: the mark 1 as character, no scan code, and 128 for a
    // braced key.
    Key key = {1, 0, 128};
    // Several scan codes can share a name, so the direction matters. For "CTRL-5" the search from
    // 103 downwards meets 76 on the keypad before it could reach 6, the digit key.
    for (int scan = range->highest; scan >= range->lowest; --scan) {
        std::string table = key_name(uint16_t(scan));
        for (char& c : table) c = char(toupper(uint8_t(c)));
        if (table == name) {
            key.scan = uint8_t(scan);
            break;
        }
    }
    // The flags are looked up in the whole text, apart from the row chosen above. "CTRL-ALT" takes
    // the Ctrl-Alt range but gets 128 + 4 = 132, since "ALT-" with its dash is not in it.
    if (upper.find("ALT-") != std::string::npos) key.flags |= 8;
    if (upper.find("CTRL-") != std::string::npos) key.flags |= 4;
    if (upper.find("SH-") != std::string::npos) key.flags |= 3;
    // These two characters depend on the name alone, so they are set even where the range searched
    // holds no such key and the scan code stays 0.
    if (name == "RETURN") key.character = 13;
    if (name == "TAB") key.character = 9;
    return key;
}

// Compares the decoder with the literal reading of the rule above for each pairing of prefix and
// name, so a faster or rearranged search in the decoder still has to give the same keys.
TEST(KeyCodeText, EveryNameBehindEveryPrefixReadsAsTheKeyRangeRuleSays) {
    const char* prefixes[] = {"",          "ALT-",     "SH-",          "CTRL-",   "CTRL-ALT-", "CTRL-ALT",
                              "CTRL-SH-",  "CTRL-ALT-SH-", "ALT-SH-",  "SH-ALT-", "alt-ctrl-", "ctrl-alt-sh",
                              "x",         "ALT-ALT-", "Sh-",          "CTRL-SH"};
    // Besides the real names there are near misses, such as "RETURNS", which must not match
    // RETURN. "-A-" completes a prefix across the join: "CTRL-ALT" before it makes "CTRL-ALT-A-",
    // which does contain "ALT-".
    std::vector<std::string> names = {"", "F11", "NOTHING", "RETURNS", "F", "-A-", "-a-"};
    for (int scan = 0; scan < KEY_NAME_COUNT; ++scan) {
        std::string name = key_name(uint16_t(scan));
        names.push_back(name);
        std::string lower = name;
        for (char& c : lower) c = char(tolower(uint8_t(c)));
        names.push_back(lower);
    }
    for (const char* prefix : prefixes)
        for (const std::string& name : names) {
            std::string braced = prefix + name;
            // A closing brace inside the name would end the key early and leave a rest to be read
            // as further keys, so such names cannot be compared as a single key.
            if (braced.find('}') != std::string::npos) continue;
            EXPECT_EQ(keys_of(decode_key_code(("{" + braced + "}").c_str())),
                      std::vector<Key>{reference_braced_key(braced)})
                << braced;
        }
}

// What a key is to the programs it is typed into and to the editor that
// shows it: its character, its scan code and the modifier prefix it is
// written with (Ctrl and Alt, else Shift; the lock bits are not kept).
struct SameKey {
    uint8_t character, scan;
    // Kept as text so that a failed comparison shows the modifier by the form it has in the file.
    std::string prefix;
    bool operator==(const SameKey&) const = default;
};
std::ostream& operator<<(std::ostream& out, const SameKey& key) {
    return out << "{" << int(key.character) << "," << int(key.scan) << "," << key.prefix << "}";
}
SameKey same_key(uint8_t character, uint8_t scan, uint8_t flags) {
    // Just the modifier bits are looked at, so 0x2C and 0x0C both give "CTRL-ALT-". The 128 that
    // the decoder adds makes no difference either, which is what lets a recorded key be compared
    // with one read back.
    bool ctrl = flags & 4, alt = flags & 8, shift = flags & 3;
    std::string prefix = ctrl && alt ? "CTRL-ALT-" : ctrl ? "CTRL-" : alt ? "ALT-" : shift ? "SH-" : "";
    return {character, scan, prefix};
}
// F1 to F10 recorded with a shift key held are the codes the PC gives for
// Shift, Ctrl and Alt with them (Alt wins over Ctrl).
uint8_t function_key_code(uint8_t scan, uint8_t flags) {
    // Keys outside F1 to F10 keep their code whatever the flags. Inside, the distance from F1
    // carries over to the shifted row: F3 is 2 behind F1, so with Alt it becomes SCAN_ALT_F1 + 2.
    if (scan < SCAN_F1 || scan > SCAN_F10) return scan;
    int offset = scan - SCAN_F1;
    if (flags & 8) return uint8_t(SCAN_ALT_F1 + offset);
    if (flags & 4) return uint8_t(SCAN_CTRL_F1 + offset);
    if (flags & 3) return uint8_t(SCAN_SHIFT_F1 + offset);
    return scan;
}

// Every key code the recorder stores as a braced key (a character outside 32
// to 126, or none, with any scan code) under every shift state: sixteen to a
// code, written and read again.
TEST(KeyCodeText, EveryKeyTheRecorderTakesComesBackAsTheSameKey) {
    // Single modifiers, combinations of them, and values with higher bits set such as 0x20, 0x70
    // and 0xFF, which must make no difference to the key that comes back.
    const uint8_t shift_states[] = {0, 1, 2, 3, 4, 5, 8, 10, 12, 15, 0x20, 0x2C, 0x70, 0xFF};
    std::vector<Key> keys;
    for (int scan = 0; scan < 256; ++scan)
        for (int character = 0; character < 256; ++character) {
            if (character >= 32 && character <= 126) continue;   // written as the character itself
            if (scan == 0 && character == 0) continue;          // Ctrl-Break: not recorded
            // Character 0 is stored as SPECIAL_KEY_MARK, because a zero would end the text of the
            // KeyCode and hide the keys behind it.
            for (uint8_t flags : shift_states)
                keys.push_back({char(character == 0 ? SPECIAL_KEY_MARK : character), uint8_t(scan), flags});
        }
    size_t longest = 0, failures = 0;
    // The keys go through in groups of sixteen, as many as a code holds. There are over half a
    // million, so the loop starts no further group after 20 failures; otherwise one broken rule
    // would flood the output.
    for (size_t first = 0; first < keys.size() && failures < 20; first += 16) {
        // The last group can be smaller than sixteen, so its end is held to the end of the list.
        std::vector<Key> code(keys.begin() + first, keys.begin() + std::min(first + 16, keys.size()));
        FileLine text = encode_key_code(recorded(code));
        longest = std::max<size_t>(longest, text.length());
        std::vector<Key> back = keys_of(decode_key_code(text));
        // Has to stop the test on a mismatch, because the loop below indexes back by the positions
        // of code.
        ASSERT_EQ(back.size(), code.size()) << text.data;
        for (size_t i = 0; i < code.size(); ++i) {
            // The recorded scan code is not always the one expected back. F1 recorded as 0x3B with
            // Shift held is written "{SH-F1}" and read as 84, so the expected key is translated
            // first.
            SameKey want = same_key(uint8_t(code[i].character), function_key_code(code[i].scan, code[i].flags),
                                    code[i].flags);
            SameKey got = same_key(uint8_t(back[i].character), back[i].scan, back[i].flags);
            if (got != want) ++failures;
            EXPECT_EQ(got, want) << "key " << code[i] << " in " << text.data;
            // The upper half of the flags must be 128 alone: the bit of a braced key is set, and
            // the recorded bits 0x70 are gone.
            EXPECT_EQ(back[i].flags & 0xF0, 128) << text.data;
        }
    }
    // "{CTRL-ALT-RETURN#255}" is 21 characters: two braces, nine for the prefix, six for the name
    // and four for the number. This is the bound for one key.
    EXPECT_LE(longest, 16u * 21);
}

// A number in place of the name is the scan code, and a number behind the name is the character,
// so "{#224#13}" has both. The writer takes a number when the name would be read as something
// else: scan code 84 without Shift is F1 too, but "{F1}" searches up to 83 and finds 59.
TEST(KeyCodeText, KeysWhoseNamesGiveOtherKeysAreWrittenWithTheirNumbers) {
    struct Case {
        const char* what;
        Key key;
        const char* text;
    };
    // "{ESC#27}" needs its number because the name alone gives character 1, whereas "{RETURN}" and
    // "{TAB}" already give 13 and 9. The same rule makes Shift-Tab with character 1 "{SH-TAB#1}".
    const Case cases[] = {
        {"F11", {1, 0x85, 0}, "{#133}"},
        {"F12", {1, 0x86, 0x20}, "{#134}"},
        {"Shift-F12", {1, 0x88, 0x02}, "{SH-#136}"},
        {"Ctrl-Up", {1, 0x8D, 0x04}, "{CTRL-#141}"},
        {"Ctrl-Left", {1, 0x73, 0x04}, "{CTRL-#115}"},   // {CTRL-LEFT} reads as Left
        {"Alt-Down", {1, 0xA0, 0x08}, "{ALT-#160}"},
        {"Ctrl-Tab", {1, 0x94, 0x04}, "{CTRL-#148}"},
        {"Alt-1", {1, 0x78, 0x08}, "{ALT-#120}"},
        {"Esc", {27, 0x01, 0}, "{ESC#27}"},
        {"Backspace", {8, 0x0E, 0}, "{BKSP#8}"},
        {"Ctrl-C", {3, 0x2E, 0x04}, "{CTRL-C#3}"},
        {"Ctrl-Enter", {10, 0x1C, 0x04}, "{CTRL-RETURN#10}"},
        {"Shift-Tab", {1, 0x0F, 0x02}, "{SH-TAB#1}"},
        {"a character typed by its code", {char(0x82), 0, 0x08}, "{ALT--0-#130}"},
        {"Shift-F1 read once Shift was let go", {1, 0x54, 0}, "{#84}"},
        {"the digit 5, which the keypad's 5 would take", {1, 0x06, 0x04}, "{CTRL-#6}"},
        {"keypad Enter", {13, 0xE0, 0}, "{#224#13}"},
        // Keys whose names give them back keep the form they always had.
        {"F1", {1, 0x3B, 0}, "{F1}"},
        {"Enter", {13, 0x1C, 0}, "{RETURN}"},
        {"Tab", {9, 0x0F, 0}, "{TAB}"},
        {"Alt-F1", {1, 0x68, 0x08}, "{ALT-F1}"},
        {"Ctrl-Alt-F1", {1, 0x68, 0x0C}, "{CTRL-ALT-F1}"},
        {"Left with Ctrl held", {1, 0x4B, 0x04}, "{CTRL-LEFT}"},
        {"Alt-X", {1, 0x2D, 0x08}, "{ALT-X}"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(encode_key_code(recorded({c.key})), c.text) << c.what;
        std::vector<Key> back = keys_of(decode_key_code(c.text));
        ASSERT_EQ(back.size(), 1u) << c.what;
        // Compared through same_key, because the flags read back carry 128 and none of the lock
        // bits and so differ from the recorded ones.
        EXPECT_EQ(same_key(uint8_t(back[0].character), back[0].scan, back[0].flags),
                  same_key(uint8_t(c.key.character), c.key.scan, c.key.flags))
            << c.what;
    }
    // Numbers in neither form leave the text to the key-range rule alone.
    for (const char* braced : {"#", "##", "#256", "#1234", "#-1", "#1#", "#1#0", "#1#2#3", "F1#",
                               "F1#0", "F1#1#2", "F1#x", "CTRL-#", "#x1", "CTRL-ALT-SH-#1#256", "X#32", "#45#126"})
        EXPECT_EQ(keys_of(decode_key_code((std::string("{") + braced + "}").c_str())),
                  std::vector<Key>{reference_braced_key(braced)})
            << braced;
}

TEST(ConfigureFile, CodesOfTheLongestKeysComeBackFromTheFileWhole) {
    ScriptedPc pc;
    // Both names are references into the global model. After init_model and the load they show
    // what was read from the file, not the keys set here.
    KeyCode& longest = configure.options[8].choices[8].code_three;
    longest = recorded(std::vector<Key>(16, Key{char(255), 0x1C, 0x0C}));   // {CTRL-ALT-RETURN#255}
    KeyCode& keys = configure.options[0].choices[0].code_one;
    keys = recorded({{1, 0x85, 0}, {1, 0x86, 0}, {1, 0x8D, 0x04}, {1, 0x9B, 0x08}, {1, 0x94, 0x04},
                     {27, 0x01, 0}, {3, 0x2E, 0x04}, {'x', 0, 0}});
    // The scan code stays 0x1C and the flags become 128 + 12 = 140. The code takes 16 * 21 = 336
    // characters in the file, so this also needs a reader that accepts a line of that length.
    const std::vector<Key> want_longest(16, Key{char(255), 0x1C, 140});
    const std::vector<Key> want_keys = {{1, 0x85, 128}, {1, 0x86, 128}, {1, 0x8D, 132}, {1, 0x9B, 136},
                                        {1, 0x94, 132}, {27, 0x01, 128}, {3, 0x2E, 132}, {'x', 0, 0}};
    save_configure("C:\\KEYS.QDC");
    // Clears the model, so that the keys compared below can have come from the file alone.
    init_model();
    ASSERT_EQ(load_configure("C:\\KEYS.QDC"), 0);
    EXPECT_EQ(keys_of(longest), want_longest);
    EXPECT_EQ(keys_of(keys), want_keys);
}

TEST(ConfigureFile, TheExampleFileLoadsIntoExactlyTheModelItDescribes) {
    ScriptedPc pc;
    ASSERT_EQ(load_lines(pc, EXAMPLE), 0);
    // The loaded model is copied aside so that the global one can be set up as the expected model,
    // starting from the defaults.
    Configure loaded = configure;
    init_model();
    configure.option_count = 1;
    configure.options[0].choice_count = 1;
    configure.options[0].choices[0].action = ACTION_KEYSTROKES;
    // The letters have no scan codes, because plain characters in a file carry none. {RETURN}
    // comes back as 13 with scan code 28 and flags 128.
    configure.options[0].choices[0].code_one = recorded({{'d', 0, 0}, {'i', 0, 0}, {'r', 0, 0}, {13, 28, 128}});
    // Compares each byte, including those behind the end of the texts. A reader that leaves
    // remains of a longer value there fails, even if the visible texts are equal.
    EXPECT_EQ(memcmp(&loaded, &configure, sizeof configure), 0);
}

TEST(ConfigureFile, SavingTheExampleModelWritesTheExampleFileExactly) {
    ScriptedPc pc;
    configure.option_count = 1;
    configure.options[0].choice_count = 1;
    configure.options[0].choices[0].action = ACTION_KEYSTROKES;
    // As recorded: the letters with their scan codes, Enter without a shift key.
    configure.options[0].choices[0].code_one =
        recorded({{'d', 0x20, 0}, {'i', 0x17, 0}, {'r', 0x13, 0}, {13, 0x1C, 0}});
    save_configure("C:\\EXAMPLE.QDC");
    // The scan codes of the letters set above leave no trace: a printable key is written as its
    // character, so "dir{RETURN}" is the whole code.
    EXPECT_EQ(read_host_file(pc.directory + "/EXAMPLE.QDC"), crlf(EXAMPLE));
}

// A model that sets every field away from its default.
void fill_model() {
    // The equals signs in this and other values must survive the load, so the reader may split a
    // line at the first one alone.
    configure.menu_name.set("My = Menu");
    configure.option_count = 9;
    configure.option_keys.set("abcdefghijklmn");
    configure.hot_key = {88, 36};
    for (int o = 0; o < 9; ++o) {
        Option& option = configure.options[o];
        // The counts run from 9 down to 1, while the loop below fills nine choices in each option.
        // Those beyond the count are not written, so a load cannot bring them back.
        option.choice_count = uint8_t(9 - o);
        option.choice_keys.set(std::string("zyxwvutsr").substr(o).c_str());
        configure.option_names[o].set(("Option = " + std::to_string(o) + " long name!!").c_str());
        for (int c = 0; c < 9; ++c) {
            Choice& choice = option.choices[c];
            // Numbers the choices 0 to 80. The remainders below then take each field through its
            // full range of values, for example 1 to 16 for the input length.
            int k = o * 9 + c;
            choice.name.set(("C " + std::to_string(k) + "=x").c_str());
            choice.show = uint8_t(k % 5);
            choice.user_input = uint8_t(k % 2);
            choice.input_type = uint8_t(k % 3);
            choice.input_length = uint8_t(1 + k % 16);
            choice.action = uint8_t(k % ACTION_COUNT);
            // Code two is plain text, not keys. Its "{F1}" must come back as those four characters
            // and must not be turned into a key.
            choice.code_two.set(("two = " + std::to_string(k) + " {F1}").c_str());
            choice.code_one = recorded({{'A', 0x1E, 0x02}, {1, 0x68, 0x0C}, {13, 0x1C, 0x00},
                                        {9, 0x0F, 0x02}, {1, 0x44, 0x40}, {1, 0x4C, 0x04},
                                        {'~', 0x29, 0x02}});
            // Recorded with the plain F1 code 0x3B while Ctrl and Alt are held. It is written
            // "{CTRL-ALT-F1}" and so comes back with scan code 104.
            choice.code_three = recorded(std::vector<Key>(16, Key{1, 0x3B, 0x0C}));
        }
    }
}

TEST(ConfigureFile, SaveThenLoadGivesBackEveryField) {
    ScriptedPc pc;
    fill_model();
    // A copy is needed because init_model and the load overwrite the global model, which holds the
    // values to compare with.
    Configure saved = configure;
    save_configure("C:\\FULL.QDC");
    init_model();
    ASSERT_EQ(load_configure("C:\\FULL.QDC"), 0);
    EXPECT_STREQ(configure.menu_name, saved.menu_name);
    EXPECT_EQ(configure.option_count, saved.option_count);
    EXPECT_STREQ(configure.option_keys, saved.option_keys);
    EXPECT_EQ(configure.hot_key.scan_code, 88);
    EXPECT_EQ(configure.hot_key.mask, 36);
    // Plain characters come back without scan code and flags, braced keys
    // with the scan code of their name and 128 plus their modifiers.
    const std::vector<Key> code_one = {{'A', 0, 0},       {1, 104, 140}, {13, 28, 128}, {9, 15, 131},
                                       {1, 68, 128},      {1, 76, 132},  {'~', 0, 0}};
    // 104 is F1 in the Ctrl-Alt range, and 140 is 128 + 8 + 4.
    const std::vector<Key> code_three(16, Key{1, 104, 140});
    for (int o = 0; o < 9; ++o) {
        const Option &got = configure.options[o], &want = saved.options[o];
        EXPECT_EQ(got.choice_count, want.choice_count);
        EXPECT_STREQ(got.choice_keys, want.choice_keys);
        EXPECT_STREQ(configure.option_names[o], saved.option_names[o]);
        // Runs to the count in use. The choices behind it were filled before the save but are back
        // at their defaults.
        for (int c = 0; c < want.choice_count; ++c) {
            const Choice &g = got.choices[c], &w = want.choices[c];
            SCOPED_TRACE("choice " + std::to_string(o + 1) + std::to_string(c + 1));
            EXPECT_STREQ(g.name, w.name);
            EXPECT_EQ(g.show, w.show);
            EXPECT_EQ(g.user_input, w.user_input);
            EXPECT_EQ(g.input_type, w.input_type);
            EXPECT_EQ(g.input_length, w.input_length);
            EXPECT_EQ(g.action, w.action);
            EXPECT_STREQ(g.code_two, w.code_two);
            EXPECT_EQ(keys_of(g.code_one), code_one);
            EXPECT_EQ(keys_of(g.code_three), code_three);
        }
    }
    EXPECT_EQ(vpc::open_file_count(), 0);
}

TEST(ConfigureFile, OnlyTheOptionsAndChoicesInUseAreWritten) {
    ScriptedPc pc;
    configure.option_count = 5;
    // All nine options get choices, one for the first up to nine for the last, so the four options
    // beyond the count would show if they were written.
    for (int o = 0; o < 9; ++o) configure.options[o].choice_count = uint8_t(o + 1);
    // Points past the five options in use. The counts below hold only if the writer goes by
    // option_count and not by the option last shown.
    run_state.current_option = 7;
    save_configure("C:\\FIVE.QDC");
    std::string text = read_host_file(pc.directory + "/FIVE.QDC");
    auto count = [&](const std::string& word) {
        size_t n = 0;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("OSize"), 5u);
    EXPECT_EQ(count("OKey"), 5u);
    // The three leading spaces pick out the labels. A default line reads "   Opt1=Opt-1", and a
    // search for "Opt" alone would count it twice.
    EXPECT_EQ(count("   Opt"), 5u);
    // The sum is 15, the choices of the first five options. The next check finds five for option
    // 5, whose lines are numbered 51 to 55.
    EXPECT_EQ(count("Code Action"), 1u + 2 + 3 + 4 + 5);
    EXPECT_EQ(count("Code Action5"), 5u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // The separator lines hold a space, so two line ends never follow each other directly.
    EXPECT_EQ(text.find("\r\n\r\n"), std::string::npos);
}

TEST(ConfigureFile, ReaderRulesForShowInputTypeAndAction) {
    struct Case {
        const char* line;
        int show, input, type, action;   // -1: as in the default model
    };
    const Case cases[] = {
        {"Show11=Choice Name", 1, -1, -1, -1},
        {"Show11=Code 1", 2, -1, -1, -1},
        {"Show11=Code 2", 3, -1, -1, -1},
        {"Show11=code 3", 4, -1, -1, -1},
        {"Show11=name", 1, -1, -1, -1},
        {"Show11=nothing known", 0, -1, -1, -1},
        {"User Input11=Yes", -1, 1, -1, -1},
        {"User Input11=yes", -1, 1, -1, -1},
        {"User Input11=No", -1, 0, -1, -1},
        {"User Type11=Numeric", -1, -1, 1, -1},
        {"User Type11=Both", -1, -1, 2, -1},
        {"User Type11=Alpha", -1, -1, 0, -1},
        {"User Type11=Banana", -1, -1, 2, -1},
        {"Code Action11=code to printer", -1, -1, -1, 1},
        {"Code Action11=Code to Printer and Quit", -1, -1, -1, 2},
        {"Code Action11=anything else", -1, -1, -1, 0},
        // Several action names at once add up past the last kind: None.
        {"Code Action11=Keystrokes DOS return quit remove", -1, -1, -1, 0},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        // Set away from 0, so that a line that turns an unknown value into 0 can be told from one
        // that leaves the field alone.
        configure.options[0].choices[0].show = 2;
        ASSERT_EQ(load_lines(pc, std::string("!!qdc!!\n") + c.line + "\n"), 0);
        const Choice& choice = configure.options[0].choices[0];
        // A -1 in the table expects the value from before the load: the 2 set above for show, and
        // 0 for the other three fields.
        EXPECT_EQ(choice.show, c.show < 0 ? 2 : c.show) << c.line;
        EXPECT_EQ(choice.user_input, c.input < 0 ? 0 : c.input) << c.line;
        EXPECT_EQ(choice.input_type, c.type < 0 ? 0 : c.type) << c.line;
        EXPECT_EQ(choice.action, c.action < 0 ? 0 : c.action) << c.line;
    }
    // Every name of the action list reads back as its own kind.
    for (int kind = 0; kind < ACTION_COUNT; ++kind) {
        ScriptedPc pc;
        // The first digit of the label is the option and the second the choice, both counted from
        // 1. "23" is therefore options[1].choices[2].
        load_lines(pc, std::string("!!qdc!!\nCode Action23=") + ACTION_LABELS[kind] + "\n");
        EXPECT_EQ(configure.options[1].choices[2].action, kind) << ACTION_LABELS[kind];
    }
}

TEST(ConfigureFile, ReaderTakesAnyOrderAndCaseAndSkipsWhatItCannotUse) {
    ScriptedPc pc;
    ScreenLog log(pc);
    // The key has to be waiting before the load starts, because the box appears inside
    // load_configure and holds it until a key comes.
    pc.host.press(KEY_ENTER);   // the box of the cut fields
    ASSERT_EQ(load_lines(pc,
                         "!!qdc!!\n"
                         "\n"
                         "   cho32   =Third two\n"
                         "menu=Lower case\n"
                         "no equals sign here\n"
                         "MSize=0\n"
                         "OSize1=10\n"
                         "OSize2=  +3x\n"
                         "Opt0=label zero\n"
                         "Cho1a=label a\n"
                         "Opt5=five\n"
                         "Opt9=nine = x\n"
                         "Unknown1=value\n"
                         "SCANCODE=-3\n"
                         "KEYMASK=99999999999999\n"
                         "User Length11=0\n"
                         "User Length12=16\n"
                         "User Length13=17\n"
                         "MKey=abcdefghijklmnopqrstuvwxyz\n"
                         "OKey1=0123456789\n"
                         "MENU=A menu name that is far too long\n"
                         "Cho11=Twelve chars and more\n"
                         "Code two11=sixteen chars and more\n"),
              0);
    // Spaces around the label are dropped and its case is ignored, so "   cho32   " is choice 2 of
    // option 3.
    EXPECT_STREQ(configure.options[2].choices[1].name, "Third two");
    EXPECT_EQ(configure.option_count, 9);               // 0 is outside 1 to 9
    EXPECT_EQ(configure.options[0].choice_count, 9);    // and so is 10
    // "  +3x" reads as 3: leading spaces and the sign are accepted, and reading ends at the first
    // character that is no digit.
    EXPECT_EQ(configure.options[1].choice_count, 3);
    EXPECT_STREQ(configure.option_names[4], "five");
    EXPECT_STREQ(configure.option_names[8], "nine = x");
    EXPECT_STREQ(configure.option_names[9], "Opt-a");   // label 0 changes nothing
    EXPECT_STREQ(configure.options[0].choices[0].name, "Twelve chars");
    // A negative number wraps into the unsigned field, so -3 is stored as 65533 and is not refused
    // like the counts and lengths that are out of range.
    EXPECT_EQ(configure.hot_key.scan_code, uint16_t(-3));
    EXPECT_EQ(configure.options[0].choices[0].input_length, 11);   // 0 is no length
    EXPECT_EQ(configure.options[0].choices[1].input_length, 16);
    EXPECT_EQ(configure.options[0].choices[2].input_length, 11);   // nor is 17
    EXPECT_STREQ(configure.option_keys, "abcdefghijklmn");
    EXPECT_STREQ(configure.options[0].choice_keys, "012345678");
    EXPECT_STREQ(configure.menu_name, "A menu name that is ");
    EXPECT_STREQ(configure.options[0].choices[0].code_two, "sixteen chars an");
    // The box names the first field cut in file order and counts the others: the keys of option 1,
    // the menu name, the name of choice 11 and its code two.
    EXPECT_TRUE(log.showed("[Menu Keys] cut to 14 characters, 4 more fields cut"));
}

TEST(ConfigureFile, ALineLongerThanTheReaderTakesDoesNotRunIntoTheNext) {
    ScriptedPc pc;
    // There is no line end between the 400 letters and "MENU=lost", so both belong to one line.
    // The reader must drop the rest of that line instead of taking it up as a new one.
    std::string code(400, 'k');
    ScreenLog log(pc);
    pc.host.press(KEY_ENTER);
    ASSERT_EQ(load_lines(pc, "!!qdc!!\nCode one11=" + code + "MENU=lost\nOpt1=next line\n"), 0);
    EXPECT_TRUE(log.showed("[Code 1 of 1\\1] cut to 16 characters"));
    EXPECT_STREQ(configure.options[0].choices[0].code_one.text, std::string(16, 'k').c_str());
    EXPECT_STREQ(configure.menu_name, "Menu Name");
    EXPECT_STREQ(configure.option_names[0], "next line");
}

TEST(ConfigureFile, WhatIsNoConfigureFileShowsItsBoxAndChangesNothing) {
    struct Case {
        const char* what;
        const char* name;
        bool create;
        // A std::string and not a char pointer, because two of the cases have zero bytes inside.
        // They are built with an explicit length, since a pointer would end at the first zero.
        std::string bytes;
    };
    const Case cases[] = {
        {"missing", "C:\\NONE.QDC", false, ""},
        {"empty", "C:\\T.QDC", true, ""},
        {"the magic in capitals", "C:\\T.QDC", true, "!!QDC!!\r\nMENU=x\r\n"},
        {"a help file", "C:\\T.QDC", true, "!!qdh!!\r\n"},
        {"binary", "C:\\T.QDC", true, std::string("\0\x1a\xff!!qdc!!\r\nMENU=x", 17)},
        {"a directory", "C:\\DIR.QDC", false, ""},
        {"a device", "C:\\CON", false, ""},
        {"the magic with a NUL byte after it", "C:\\T.QDC", true,
         std::string("!!qdc!!\0junk\r\nMENU=x\r\n", 23)},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        // Made for each case, although just one opens it: a name that exists but is a directory
        // must fail like a missing file.
        fs::create_directories(pc.directory + "/DIR.QDC");
        run_state.configure_directory.set("C:\\");
        if (c.create) write_host_file(pc.directory + "/T.QDC", c.bytes);
        // These values differ from those a load or a save would leave, so a failed load that
        // touches one of them shows in the checks below.
        run_state.configure_file_name.set("KEEP.QDC");
        run_state.help_file_name.set("KEEP.QDh");
        run_state.configure_changed = 1;
        Configure before = configure;
        ScreenLog log(pc);
        pc.host.press(KEY_ENTER);
        EXPECT_EQ(load_configure(c.name), -1) << c.what;
        EXPECT_TRUE(log.showed(std::string("[") + c.name + "] Not a Configure")) << c.what;
        EXPECT_EQ(memcmp(&before, &configure, sizeof configure), 0) << c.what;
        EXPECT_STREQ(run_state.configure_file_name, "KEEP.QDC");
        EXPECT_STREQ(run_state.help_file_name, "KEEP.QDh");
        EXPECT_STREQ(run_state.configure_directory, "C:\\");
        EXPECT_EQ(run_state.configure_changed, 1);
        // Matters most where the file opens and then turns out to have the wrong first line: the
        // handle must be closed on that way out too.
        EXPECT_EQ(vpc::open_file_count(), 0) << c.what;
    }
}

TEST(ConfigureFile, AFieldLongerThanItHoldsIsNamedInTheBoxOfTheLoad) {
    struct Case {
        std::string line;
        const char* box;   // nullptr: no box
    };
    // A code is measured in keys, not in characters. Sixteen letters and "{F1}" are 17 keys and
    // get cut, while fifteen letters and "{CTRL-ALT-RETURN#255}" are 36 characters but 16 keys and
    // fit.
    const Case cases[] = {
        {"MENU=" + std::string(21, 'm'), "[Menu Name] cut to 20 characters"},
        {"MKey=" + std::string(15, 'k'), "[Menu Keys] cut to 14 characters"},
        {"  OKey3=" + std::string(10, 'k'), "[Option 3 Keys] cut to 9 characters"},
        {"   Opt4=" + std::string(21, 'o'), "[Option 4 Name] cut to 20 characters"},
        {"      Cho56=" + std::string(13, 'c'), "[Choice 5\\6 Name] cut to 12 characters"},
        {"         Code two78=" + std::string(17, 't'), "[Code 2 of 7\\8] cut to 16 characters"},
        {"         Code three99=" + std::string(16, 'x') + "{F1}", "[Code 3 of 9\\9] cut to 16 characters"},
        {"         Code one11=" + std::string(40, 'a'), "[Code 1 of 1\\1] cut to 16 characters"},
        // As long as the field: nothing is cut.
        {"MENU=" + std::string(20, 'm'), nullptr},
        {"      Cho56=" + std::string(12, 'c'), nullptr},
        {"         Code one11=" + std::string(15, 'a') + "{CTRL-ALT-RETURN#255}", nullptr},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        ScreenLog log(pc);
        // A key is queued just where a box is expected. The run then fails both ways: a box that
        // should not be there waits in vain, and a missing box leaves the key unread.
        if (c.box) pc.host.press(KEY_ENTER);
        bool ended = run_screen(pc, [&] { EXPECT_EQ(load_lines(pc, "!!qdc!!\n" + c.line + "\n"), 0); });
        EXPECT_TRUE(ended) << c.line << ": a box without a key, or a key left";
        if (c.box) {
            EXPECT_TRUE(log.showed(c.box)) << c.line;
        }
        EXPECT_EQ(run_state.fields_cut, c.box != nullptr) << c.line;
    }
}

TEST(ConfigureFile, TheFirstSaveAfterALoadThatCutFieldsAsksBeforeItWritesThem) {
    ScriptedPc pc;
    // Four fields are too long: the menu name, code one, the choice name and the option name. The
    // box names the first and reports three more.
    std::string cut_file = "!!qdc!!\nMENU=A menu name that is far too long\n"
                           "         Code one11=" + std::string(40, 'a') + "\n"
                           "      Cho11=Twelve chars and more\n   Opt1=" + std::string(30, 'o') + "\n";
    {
        ScreenLog log(pc);
        pc.host.press(KEY_ENTER);
        ASSERT_EQ(load_lines(pc, cut_file), 0);
        EXPECT_TRUE(log.showed("[Menu Name] cut to 20 characters, 3 more fields cut"));
    }
    const char* question = "Fields were cut at load. Continue saves them cut.";
    // Abort writes nothing and changes no name; the next save asks again.
    run_state.configure_changed = 1;
    run_state.configure_file_name.set("KEEP.QDC");
    {
        // Each step has its own log, so a box found here cannot be one left from the load or from
        // another save.
        ScreenLog log(pc);
        // The letter answers the question with Abort; the save further down is answered with 'c'
        // for Continue.
        pc.host.press(typed_key('a'));
        EXPECT_TRUE(run_screen(pc, [] { save_configure("C:\\SAVED.QDC"); }));
        EXPECT_TRUE(log.showed(question));
        EXPECT_FALSE(fs::exists(pc.directory + "/SAVED.QDC"));
        EXPECT_STREQ(run_state.configure_file_name, "KEEP.QDC");
        EXPECT_EQ(run_state.configure_changed, 1);
    }
    {
        ScreenLog log(pc);
        pc.host.press(typed_key('c'));
        EXPECT_TRUE(run_screen(pc, [] { save_configure("C:\\SAVED.QDC"); }));
        EXPECT_TRUE(log.showed(question));
        // The cut name keeps its final space, which is the last of its 20 characters, so the line
        // end follows directly behind that space.
        EXPECT_NE(read_host_file(pc.directory + "/SAVED.QDC").find("MENU=A menu name that is \r\n"),
                  std::string::npos);
        EXPECT_EQ(run_state.configure_changed, 0);
    }
    // Once saved, a save asks nothing; nor does one after a load that cut nothing.
    EXPECT_TRUE(run_screen(pc, [] { save_configure("C:\\SAVED.QDC"); }));
    // No key is queued for these calls, so a question would make run_screen fail. The load of a
    // short name leaves nothing marked as cut, and the save after it goes through unasked.
    EXPECT_TRUE(run_screen(pc, [&] { EXPECT_EQ(load_lines(pc, "!!qdc!!\nMENU=short\n"), 0); }));
    EXPECT_TRUE(run_screen(pc, [] { save_configure("C:\\OTHER.QDC"); }));
    EXPECT_TRUE(fs::exists(pc.directory + "/OTHER.QDC"));
}

TEST(ConfigureFile, AReadErrorPartOfTheWayIsNoSuccessfulLoad) {
    ScriptedPc pc;
    // The magic and the first menu name lie in front of the point where reading fails, and the
    // last line lies far behind it. The model then shows how far the reader came.
    std::string text = "!!qdc!!\r\nMENU=First part\r\n";
    while (text.size() < 9000) text += "   Opt2=filler\r\n";
    text += "MENU=Never read\r\n";
    write_host_file(pc.directory + "/T.QDC", text);
    ScreenLog log(pc);
    pc.host.press(KEY_ENTER);
    // The limit belongs to the virtual PC and not to one file, so it is lifted right after the
    // load, before the checks can open or report anything.
    vpc::set_read_failure_after(5000);
    int result = load_configure("C:\\T.QDC");
    vpc::set_read_failure_after(-1);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(log.showed("[C:\\T.QDC] Not a Configure"));
    EXPECT_STREQ(configure.menu_name, "First part");   // what was read stays
    EXPECT_EQ(run_state.configure_changed, 1) << "the model matches no file now";
    EXPECT_EQ(vpc::open_file_count(), 0);
}

TEST(ConfigureFile, AFileOfTheMagicLineAloneChangesOnlyTheChangedFlag) {
    ScriptedPc pc;
    run_state.configure_changed = 1;
    Configure before = configure;
    // The magic has no line end here, so the last line of a file must be accepted without one.
    ASSERT_EQ(load_lines(pc, "!!qdc!!"), 0);
    EXPECT_EQ(memcmp(&before, &configure, sizeof configure), 0);
    EXPECT_EQ(run_state.configure_changed, 0);
}

TEST(ConfigureFile, DirectoriesFollowTheNamesThatCarryThem) {
    ScriptedPc pc;
    fs::create_directories(pc.directory + "/MENUS");
    std::string error;
    // D: is mounted on the directory that C: shows as \MENUS. One host directory can thus be
    // reached both as a subdirectory and as the root of a drive.
    ASSERT_TRUE(vpc::mount_drives("D=" + pc.directory + "/MENUS", error)) << error;
    write_host_file(pc.directory + "/MENUS/MENU.QDC", "!!qdc!!\r\nMENU=in menus\r\n");
    write_host_file(pc.directory + "/MENUS/ROOT.QDC", "!!qdc!!\r\nMENU=at the root\r\n");

    // A bare name is read from configure_directory, which stays.
    run_state.configure_directory.set("C:\\MENUS\\");
    ASSERT_EQ(load_configure("MENU.QDC"), 0);
    EXPECT_STREQ(configure.menu_name, "in menus");
    EXPECT_STREQ(run_state.configure_directory, "C:\\MENUS\\");
    // A file in a root directory makes that root the directory.
    ASSERT_EQ(load_configure("D:\\ROOT.QDC"), 0);
    EXPECT_STREQ(run_state.configure_directory, "D:\\");
    EXPECT_STREQ(run_state.configure_file_name, "");   // load leaves the names to its callers

    // Save moves the directory and names the saved file and its help file.
    run_state.configure_changed = 1;
    save_configure("C:\\MENUS\\WORK.QDC");
    // The stored directory keeps its final backslash. The same goes for a root, which must stay
    // "D:\": "D:" alone would mean the current directory of that drive.
    EXPECT_STREQ(run_state.configure_directory, "C:\\MENUS\\");
    EXPECT_STREQ(run_state.configure_file_name, "WORK.QDC");
    EXPECT_STREQ(run_state.help_file_name, "WORK.QDh");
    EXPECT_EQ(run_state.configure_changed, 0);
    EXPECT_TRUE(fs::exists(pc.directory + "/MENUS/WORK.QDC"));
    save_configure("D:\\TOP.QDC");
    EXPECT_STREQ(run_state.configure_directory, "D:\\");
    EXPECT_STREQ(run_state.configure_file_name, "TOP.QDC");
}

TEST(ConfigureFile, AFailedSaveShowsItsBoxAndLeavesFileAndNamesAsTheyWere) {
    struct Case {
        const char* what;
        const char* name;
        int64_t disk_space;
        bool dos_rename;
    };
    // The third and fourth case differ only in how rename behaves, since replacing the old file
    // takes other steps when rename refuses an existing target.
    const Case cases[] = {
        {"a drive without a backslash is put behind the directory", "A:MENU.QDC", -1, false},
        {"a directory that does not exist", "C:\\NOWHERE\\MENU.QDC", -1, false},
        {"the disk fills up part-way", "C:\\MENU.QDC", 2000, false},
        {"the disk fills up part-way, DOS rename", "C:\\MENU.QDC", 2000, true},
        {"nothing can be written at all", "C:\\MENU.QDC", 0, false},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        write_host_file(pc.directory + "/MENU.QDC", "old file\r\n");
        run_state.configure_directory.set("C:\\");
        vpc::set_disk_space(c.disk_space);
        vpc::set_dos_rename(c.dos_rename);
        run_state.configure_file_name.set("OLD.QDC");
        run_state.help_file_name.set("OLD.QDh");
        run_state.configure_changed = 1;
        ScreenLog log(pc);
        pc.host.press(KEY_ENTER);
        save_configure(c.name);
        // Both settings are put back before the checks, so that the cases that follow start with
        // an unlimited disk and the usual rename.
        vpc::set_disk_space(-1);
        vpc::set_dos_rename(false);
        EXPECT_TRUE(log.showed("Error. Not saved.")) << c.what;
        EXPECT_FALSE(log.showed("Saving Configure")) << c.what;
        EXPECT_EQ(read_host_file(pc.directory + "/MENU.QDC"), "old file\r\n") << c.what;
        // The listing must hold the old file alone. A half-written temporary file, or an old file
        // moved aside and not moved back, would appear as a further entry.
        std::vector<std::string> left;
        for (auto& entry : fs::directory_iterator(pc.directory)) left.push_back(entry.path().filename());
        EXPECT_EQ(left, std::vector<std::string>{"MENU.QDC"}) << c.what;
        EXPECT_STREQ(run_state.configure_file_name, "OLD.QDC");
        EXPECT_STREQ(run_state.help_file_name, "OLD.QDh");
        EXPECT_STREQ(run_state.configure_directory, "C:\\");
        EXPECT_EQ(run_state.configure_changed, 1);
        EXPECT_EQ(vpc::open_file_count(), 0);
    }
}

TEST(ConfigureFile, SaveOverAnExistingFileWhereRenameCannotReplace) {
    ScriptedPc pc;
    write_host_file(pc.directory + "/MENU.QDC", "old file\r\n");
    // With this set, rename fails on an existing target, so the old file has to be moved or
    // deleted before the new one can take its name.
    vpc::set_dos_rename(true);
    save_configure("C:\\MENU.QDC");
    vpc::set_dos_rename(false);
    EXPECT_EQ(read_host_file(pc.directory + "/MENU.QDC").substr(0, 9), "!!qdc!!\r\n");
    // Neither of the helper names may remain once the new file is in place.
    EXPECT_FALSE(fs::exists(pc.directory + "/MENU.QD~"));
    EXPECT_FALSE(fs::exists(pc.directory + "/MENU.QD$"));
}

TEST(ConfigureFile, SaveMakesSureOfTheHelpFileAndIndexesIt) {
    ScriptedPc pc;
    save_configure("C:\\NEW.QDC");
    EXPECT_EQ(read_host_file(pc.directory + "/NEW.QDh"),
              "!!qdh!!\r\n!!qdh!!\r\n||\r\n||qdhmark||\r\n||\r\n \r\n \r\n||top||\r\n||\r\n \r\n \r\n\r\n");
    // The number behind a topic is the byte offset of its marker line. Two magic lines of 9 bytes
    // and "||" with its line end take 22 bytes, so qdhmark is at 22. Its line of 13 bytes, four
    // bytes and twice three bytes lead to top at 45.
    EXPECT_EQ(read_host_file(pc.directory + "/NEW.qdx"), "qdhmark\r\n22\r\ntop\r\n45\r\n \r\n \r\n");

    // An existing help file is kept and indexed, found without regard to case.
    write_host_file(pc.directory + "/old.qdh", "!!qdh!!\r\n||mine||\r\n");
    save_configure("C:\\OLD.QDC");
    EXPECT_EQ(read_host_file(pc.directory + "/old.qdh"), "!!qdh!!\r\n||mine||\r\n");
    // The index takes its name from the saved configure file, not from the help file found on
    // disk. The topic stands right behind the magic line of 9 bytes, hence the 9.
    EXPECT_EQ(read_host_file(pc.directory + "/OLD.qdx"), "mine\r\n9\r\n \r\n \r\n");
    EXPECT_EQ(vpc::open_file_count(), 0);
}

// The program on the virtual PC with C: on the source tree, as
// `build/qdk samples/demo` is run from there.
TEST(Samples, TheDemoShowsItsMenuNameAndOptionsAtStartUp) {
    struct Case {
        const char* argument;
        const char* menu_name;
        std::vector<const char*> options;
    };
    // The arguments have no extension, and one uses forward slashes while the other uses
    // backslashes; both forms must lead to the file.
    const Case cases[] = {
        {"samples/demo", "Linux Desk", {"<1> Files", "<2> Git", "<3> System", "<4> Editor keys", "<5> Snippets"}},
        {"samples\\dos\\DEMO", "DOS Desk", {"<1> Files", "<2> System", "<3> Time", "<4> Help"}},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        vpc::machine().drives[0].host_root = SOURCE_ROOT.string();
        ScreenLog log(pc);
        pc.host.press(KEY_ENTER);   // the start box
        EXPECT_EQ(pc.run({c.argument}), -1);
        // Stops the test on a mismatch, as screens[1] is read next. The first screen is the start
        // box and the second the menu; an error box in front would move both by one.
        ASSERT_EQ(log.screens.size(), 2u) << c.argument << ": no box before the start box";
        const std::string& menu = log.screens[1];
        EXPECT_NE(menu.find(c.menu_name), std::string::npos) << menu;
        for (const char* option : c.options) EXPECT_NE(menu.find(option), std::string::npos) << option;
        EXPECT_EQ(vpc::open_file_count(), 0);
    }
}

TEST(Samples, ASaveOfALoadedSampleGivesTheSampleBackAndItsIndexIsCurrent) {
    struct Case {
        const char* directory;
        const char* configure;
        const char* help;
        const char* index;
    };
    const Case cases[] = {
        {"", "demo.qdc", "demo.qdh", "demo.qdx"},
        {"dos", "DEMO.QDC", "DEMO.QDH", "DEMO.QDX"},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        fs::path from = SOURCE_ROOT / "samples" / c.directory;
        // The samples are copied into the scratch directory, so that the save and the index do not
        // write into the source tree.
        for (const char* name : {c.configure, c.help}) fs::copy_file(from / name, pc.directory + "/" + name);
        ASSERT_EQ(load_configure((std::string("C:\\") + c.configure).c_str()), 0);
        save_configure("C:\\SAVED.QDC");
        // Holds byte for byte, so a change in the writer's layout means that the shipped samples
        // must be saved again as well.
        EXPECT_EQ(read_host_file(pc.directory + "/SAVED.QDC"), read_host_file(from / c.configure)) << c.configure;
        reindex_help(c.help);
        // The index is written with a lower-case extension whatever the case of the help file, so
        // its name is built from the stem instead of being taken from the table.
        EXPECT_EQ(read_host_file(pc.directory + "/" + fs::path(c.help).stem().string() + ".qdx"),
                  read_host_file(from / c.index))
            << c.index;
    }
}

TEST(Samples, ABadConfigureFileAtStartUpShowsItsBoxThenTheDefaultMenus) {
    // An empty file, a file with a wrong first line, and a null pointer for no file at all.
    for (const char* bytes : std::vector<const char*>{"", "not a configure file\r\n", nullptr}) {
        ScriptedPc pc;
        if (bytes) write_host_file(pc.directory + "/work.qdc", bytes);
        ScreenLog log(pc);
        pc.host.press(KEY_ENTER);   // the box of the file
        pc.host.press(KEY_ENTER);   // the start box
        EXPECT_EQ(pc.run({"work"}), -1);
        ASSERT_EQ(log.screens.size(), 3u);
        // The argument was "work": the extension is added before the file is looked for, and the
        // box shows the name with it.
        EXPECT_NE(log.screens[0].find("[work.qdc] Not a Configure"), std::string::npos);
        EXPECT_NE(log.screens[1].find("NON-TSR MODE"), std::string::npos);
        EXPECT_NE(log.screens[2].find("Menu Name"), std::string::npos);
        EXPECT_NE(log.screens[2].find("<9> Opt-9"), std::string::npos);
    }
}

}  // namespace

// The file format's own steps say what happened and leave the screen, the
// keyboard and the run state to their caller: nothing is drawn, no key is
// read, no name or directory moves, whatever the outcome.
TEST(ConfigureFile, ItsStepsTellWhatHappenedAndShowNothing) {
    ScriptedPc pc;
    fs::create_directories(pc.directory + "/SUB");
    write_host_file(pc.directory + "/HELP.QDC", "!!qdh!!\r\n");
    // The name is 21 characters, one more than the field holds, so the later read cuts exactly one
    // field.
    write_host_file(pc.directory + "/CUT.QDC", crlf("!!qdc!!\nMENU=" + std::string(21, 'm') + "\n"));
    run_state.configure_directory.set("C:\\");
    run_state.configure_file_name.set("KEEP.QDC");
    run_state.help_file_name.set("KEEP.QDh");
    run_state.configure_changed = 1;
    // Set to 1 although the last read here cuts nothing: the steps must leave this flag to their
    // caller and not clear it.
    run_state.fields_cut = 1;
    std::string screen;
    // The 25 rows are kept as text before the first step, to be compared with the same rows after
    // the last one.
    for (int r = 0; r < 25; ++r) screen += vpc::screen_row(r) + "\n";
    ScreenLog log(pc);
    pc.host.press(KEY_ENTER);   // a box would take it

    EXPECT_FALSE(open_configure_read("C:\\HELP.QDC")) << "a help file";
    EXPECT_FALSE(open_configure_read("C:\\NONE.QDC")) << "a missing file";
    PathText path;
    // The name is one character longer than its field. It must be refused and not shortened, as a
    // shortened name would write to another file.
    EXPECT_FALSE(begin_configure_write(("C:\\SUB\\" + std::string(NAME_CAPACITY + 1, 'N')).c_str(), path))
        << "a file name longer than its field";
    // A write comes in two parts: begin fills path with the full name, and finish takes that same
    // path. In between the file is not yet complete under its final name.
    ASSERT_TRUE(begin_configure_write("C:\\SUB\\NEW.QDC", path));
    EXPECT_STREQ(path, "C:\\SUB\\NEW.QDC");
    EXPECT_TRUE(finish_configure_write(path));
    // Searching backwards from position 0 can match at the very start alone, so this checks what
    // the file begins with.
    EXPECT_EQ(read_host_file(pc.directory + "/SUB/NEW.QDC").rfind("!!qdc!!\r\n", 0), 0u);
    EXPECT_FALSE(fs::exists(pc.directory + "/SUB/NEW.QDH")) << "no help file is made";

    // A true result means that the first line was the magic and that the file is ready for
    // finish_configure_read, which takes in the rest and leaves the cut fields to be asked for.
    ASSERT_TRUE(open_configure_read("C:\\CUT.QDC"));
    EXPECT_TRUE(finish_configure_read());
    EXPECT_EQ(cut_field_count(), 1);
    EXPECT_STREQ(cut_fields_text(), "[Menu Name] cut to 20 characters");
    ASSERT_TRUE(open_configure_read("C:\\SUB\\NEW.QDC"));
    EXPECT_TRUE(finish_configure_read());
    // The count belongs to the latest read and starts again with it, so the one cut field of the
    // file before is no longer reported.
    EXPECT_EQ(cut_field_count(), 0);

    std::string after;
    for (int r = 0; r < 25; ++r) after += vpc::screen_row(r) + "\n";
    EXPECT_EQ(after, screen);
    // The log takes a screen when the program reads a key, so an empty log shows that the queued
    // key was left alone.
    EXPECT_TRUE(log.screens.empty()) << "a key was read";
    EXPECT_STREQ(run_state.configure_directory, "C:\\");
    EXPECT_STREQ(run_state.configure_file_name, "KEEP.QDC");
    EXPECT_STREQ(run_state.help_file_name, "KEEP.QDh");
    EXPECT_EQ(run_state.configure_changed, 1);
    EXPECT_EQ(run_state.fields_cut, 1);
    EXPECT_EQ(vpc::open_file_count(), 0);
}
