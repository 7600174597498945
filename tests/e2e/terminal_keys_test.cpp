// The terminal front end's key decoding and code page 437 glyphs, without a
// terminal: byte sequences as xterm and the Linux console send them, against
// the BIOS key codes and shift-state bytes the program must see.
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/bios_keys.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/paste.h"

// setupterm lives in <term.h>, whose macros clash with ordinary names.
extern "C" int setupterm(const char*, int, int*);

namespace {

using terminal::ALT;
using terminal::CTRL;
using terminal::Decoded;
using terminal::Key;
using terminal::SHIFT;

terminal::KeyTable keys_of(const char* type) {
    int status = 0;
    if (setupterm(type, STDERR_FILENO, &status) != 0) return {};
    return terminal::terminfo_keys();
}

const terminal::KeyTable& xterm_keys() {
    static const terminal::KeyTable table = keys_of("xterm-256color");
    return table;
}

struct KeyCase {
    const char* what;
    std::string bytes;
    uint16_t code;
    uint8_t shift;
};

// The codes are written as numbers, as the BIOS gives them: the decoder is
// written with the shared key names, so this table checks those names too.
const KeyCase XTERM_CASES[] = {
    {"letter", "a", 0x1E61, 0},
    {"capital letter", "A", 0x1E41, SHIFT},
    {"digit", "1", 0x0231, 0},
    {"shifted digit", "!", 0x0221, SHIFT},
    {"space", " ", 0x3920, 0},
    {"Enter", "\r", 0x1C0D, 0},
    {"Tab", "\t", 0x0F09, 0},
    {"Backspace (terminfo kbs)", "\x7F", 0x0E08, 0},
    {"Ctrl-Backspace", "\x08", 0x0E7F, CTRL},
    {"Ctrl-A", "\x01", 0x1E01, CTRL},
    {"Ctrl-Q", "\x11", 0x1011, CTRL},
    {"Ctrl-R", "\x12", 0x1312, CTRL},
    {"Ctrl-2", std::string(1, '\0'), 0x0300, CTRL},
    {"Ctrl-6", "\x1E", 0x071E, CTRL},
    {"Ctrl-minus", "\x1F", 0x0C1F, CTRL},
    {"Ctrl-]", "\x1D", 0x1B1D, CTRL},
    {"Ctrl-backslash", "\x1C", 0x2B1C, CTRL},
    {"Ctrl-J", "\n", 0x240A, CTRL},
    {"Esc alone", "\x1B", 0x011B, 0},
    {"Alt-A", "\x1B" "a", 0x1E00, ALT},
    {"Alt-Shift-A", "\x1B" "A", 0x1E00, ALT | SHIFT},
    {"Alt-1", "\x1B" "1", 0x7800, ALT},
    {"Alt-0", "\x1B" "0", 0x8100, ALT},
    {"Alt-=", "\x1B" "=", 0x8300, ALT},
    {"Alt-Q, after the digit row", "\x1B" "q", 0x1000, ALT},
    {"Alt-Enter", "\x1B\r", 0x1C00, ALT},
    {"Up, application mode", "\x1BOA", 0x4800, 0},
    {"Up, normal mode", "\x1B[A", 0x4800, 0},
    {"Down", "\x1B[B", 0x5000, 0},
    {"Left", "\x1B[D", 0x4B00, 0},
    {"Right", "\x1B[C", 0x4D00, 0},
    {"Home", "\x1B[H", 0x4700, 0},
    {"End", "\x1BOF", 0x4F00, 0},
    {"PgUp", "\x1B[5~", 0x4900, 0},
    {"PgDn", "\x1B[6~", 0x5100, 0},
    {"Ins", "\x1B[2~", 0x5200, 0},
    {"Del", "\x1B[3~", 0x5300, 0},
    {"Shift-Up", "\x1B[1;2A", 0x4800, SHIFT},
    {"Ctrl-Left", "\x1B[1;5D", 0x7300, CTRL},
    {"Ctrl-Right", "\x1B[1;5C", 0x7400, CTRL},
    {"Ctrl-End", "\x1B[1;5F", 0x7500, CTRL},
    {"Ctrl-PgDn", "\x1B[6;5~", 0x7600, CTRL},
    {"Ctrl-Home", "\x1B[1;5H", 0x7700, CTRL},
    {"Ctrl-PgUp", "\x1B[5;5~", 0x8400, CTRL},
    {"Alt-Up", "\x1B[1;3A", 0x9800, ALT},
    {"Ctrl-Shift-Left keeps both bits", "\x1B[1;6D", 0x7300, CTRL | SHIFT},
    {"F1", "\x1BOP", 0x3B00, 0},
    {"F5", "\x1B[15~", 0x3F00, 0},
    {"F10", "\x1B[21~", 0x4400, 0},
    {"F11", "\x1B[23~", 0x8500, 0},
    {"F12", "\x1B[24~", 0x8600, 0},
    {"Shift-F1", "\x1B[1;2P", 0x5400, SHIFT},
    {"Shift-F10", "\x1B[21;2~", 0x5D00, SHIFT},
    {"Ctrl-F1", "\x1B[1;5P", 0x5E00, CTRL},
    {"Alt-F1", "\x1B[1;3P", 0x6800, ALT},
    {"Alt-F12", "\x1B[24;3~", 0x8C00, ALT},
    {"Shift-F12", "\x1B[24;2~", 0x8800, SHIFT},
    {"Ctrl-F10", "\x1B[21;5~", 0x6700, CTRL},
    {"Ctrl-F11", "\x1B[23;5~", 0x8900, CTRL},
    {"Alt-F10", "\x1B[21;3~", 0x7100, ALT},
    {"Shift-Tab", "\x1B[Z", 0x0F00, SHIFT},
    {"keypad Enter", "\x1BOM", 0x1C0D, 0},
    {"keypad 0, application mode", "\x1BOp", 0x5230, 0},
    {"keypad 4, application mode", "\x1BOt", 0x4B34, 0},
    {"keypad 9, application mode", "\x1BOy", 0x4939, 0},
    {"keypad *", "\x1BOj", 0x372A, 0},
    {"keypad +", "\x1BOk", 0x4E2B, 0},
    {"keypad -", "\x1BOm", 0x4A2D, 0},
    {"keypad .", "\x1BOn", 0x532E, 0},
    {"keypad /", "\x1BOo", 0x352F, 0},
    {"Ctrl-keypad 5", "\x1B[1;5E", 0x8F00, CTRL},
    {"Alt-Up sent as Esc before Up (rxvt)", "\x1B\x1B[A", 0x9800, ALT},
    // modifyOtherKeys and CSI u tell apart what the plain bytes cannot.
    {"Ctrl-I, modifyOtherKeys", "\x1B[27;5;105~", 0x1709, CTRL},
    {"Shift-Backspace, modifyOtherKeys", "\x1B[27;2;127~", 0x0E08, SHIFT},
    {"Ctrl-Backspace, modifyOtherKeys", "\x1B[27;5;127~", 0x0E7F, CTRL},
    {"Ctrl-Enter, modifyOtherKeys", "\x1B[27;5;13~", 0x1C0A, CTRL},
    {"Alt-A, modifyOtherKeys", "\x1B[27;3;97~", 0x1E00, ALT},
    {"Ctrl-A, modifyOtherKeys", "\x1B[27;5;97~", 0x1E01, CTRL},
    {"Ctrl-I, CSI u", "\x1B[105;5u", 0x1709, CTRL},
    {"Esc, CSI u", "\x1B[27u", 0x011B, 0},
    {"Shift-A, CSI u", "\x1B[97;2u", 0x1E41, SHIFT},
    // The stand-ins for keys plain bytes cannot carry.
    {"Alt-Backspace stands for Shift-Backspace", "\x1B\x7F", 0x0E08, SHIFT},
    {"Alt-Tab stands for Ctrl-I", "\x1B\t", 0x1709, CTRL},
    // Characters beyond ASCII as their code page 437 codes.
    {"e acute", "\xC3\xA9", 0x0082, 0},
    {"u umlaut", "\xC3\xBC", 0x0081, 0},
    {"box corner", "\xE2\x95\x94", 0x00C9, 0},
};

TEST(TerminalKeys, XtermSequencesGiveBiosKeys) {
    ASSERT_FALSE(xterm_keys().empty()) << "no terminfo entry for xterm-256color";
    for (const KeyCase& c : XTERM_CASES) {
        terminal::DecodeResult result = terminal::decode_key(c.bytes, xterm_keys(), true);
        EXPECT_EQ(result.status, Decoded::KEY) << c.what;
        EXPECT_EQ(result.length, c.bytes.size()) << c.what;
        EXPECT_EQ(result.key.code, c.code) << c.what << ": got " << std::hex << result.key.code;
        EXPECT_EQ(result.key.shift, c.shift) << c.what << ": got shift " << int(result.key.shift);
    }
}

// What the keyboard sends for a key going down, which a hot key is matched
// on: one code per key, whatever Shift, Ctrl or Alt give the BIOS.
TEST(TerminalKeys, EveryKeyCodeGivesTheMakeCodeOfItsKey) {
    struct Case {
        const char* what;
        const char* bytes;
        uint8_t make_code;
    };
    const Case cases[] = {
        {"F10", "\x1B[21~", 0x44},        {"Shift-F10", "\x1B[21;2~", 0x44},
        {"Ctrl-F10", "\x1B[21;5~", 0x44}, {"Alt-F10", "\x1B[21;3~", 0x44},
        {"F1", "\x1BOP", 0x3B},           {"F11", "\x1B[23~", 0x57},
        {"Ctrl-F12", "\x1B[24;5~", 0x58}, {"Ctrl-Up", "\x1B[1;5A", 0x48},
        {"a", "a", 0x1E},                  {"Alt-1", "\x1B" "1", 0x02},
        {"Ctrl-A", "\x01", 0x1E},         {"Return", "\r", 0x1C},
    };
    for (const Case& c : cases) {
        terminal::DecodeResult result = terminal::decode_key(c.bytes, xterm_keys(), true);
        ASSERT_EQ(result.status, Decoded::KEY) << c.what;
        EXPECT_EQ(terminal::make_code_of(result.key.code), c.make_code)
            << c.what << ": key code " << std::hex << result.key.code;
    }
}

TEST(TerminalKeys, UnfinishedSequencesWaitUntilTheEscapeDelayHasPassed) {
    struct Case {
        const char* what;
        std::string bytes;
        uint16_t code_when_complete;   // 0: ignored when complete
    } cases[] = {
        {"Esc", "\x1B", KEY_ESC},
        {"CSI without final", "\x1B[", key_code(typing_scan('['))},   // Alt-[ once nothing follows
        {"modifier not finished", "\x1B[1;5", 0},
        {"SS3 alone", "\x1BO", key_code(typing_scan('o'))},
        {"half a UTF-8 character", "\xC3", 0},
        {"Esc Esc", "\x1B\x1B", KEY_ESC},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(terminal::decode_key(c.bytes, xterm_keys(), false).status, Decoded::MORE) << c.what;
        terminal::DecodeResult done = terminal::decode_key(c.bytes, xterm_keys(), true);
        if (c.code_when_complete) {
            EXPECT_EQ(done.status, Decoded::KEY) << c.what;
            EXPECT_EQ(done.key.code, c.code_when_complete) << c.what;
        } else {
            EXPECT_EQ(done.status, Decoded::IGNORED) << c.what;
            EXPECT_GT(done.length, 0u) << c.what;
        }
    }
}

TEST(TerminalKeys, ForeignSequencesAreSwallowedWhole) {
    // Answers to queries, mouse and focus reports are no keys; none of their
    // bytes may reach the program as typed characters.
    for (std::string bytes : {std::string("\x1B[?1;2c"), std::string("\x1B[<0;10;5M"),
                              std::string("\x1B[I"), std::string("\x1B[200~"),
                              std::string("\x1B[99;99;99;99~"),
                              std::string("\x1BO99999999999999P")}) {
        terminal::DecodeResult result = terminal::decode_key(bytes, xterm_keys(), false);
        EXPECT_EQ(result.status, Decoded::IGNORED) << bytes.substr(1);
        EXPECT_EQ(result.length, bytes.size()) << bytes.substr(1);
    }
}

TEST(TerminalKeys, OnlyTheFirstKeyOfABufferIsTaken) {
    terminal::DecodeResult up = terminal::decode_key("\x1B[A\x1B[B", xterm_keys(), false);
    EXPECT_EQ(up.key.code, KEY_UP);
    EXPECT_EQ(up.length, 3u);
    terminal::DecodeResult escape_then_letter = terminal::decode_key("\x1B[Aq", xterm_keys(), false);
    EXPECT_EQ(escape_then_letter.length, 3u);
}

long long milliseconds_now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Every key of a buffer, read as the front end reads them: while more bytes
// may come, then once the escape delay has passed.
std::vector<Key> keys_of_buffer(std::string_view bytes) {
    std::vector<Key> keys;
    for (bool complete : {false, true}) {
        while (!bytes.empty()) {
            terminal::DecodeResult result = terminal::decode_key(bytes, xterm_keys(), complete);
            if (result.status == Decoded::MORE) break;
            if (result.status == Decoded::KEY) keys.push_back(result.key);
            bytes.remove_prefix(result.length ? result.length : 1);
        }
    }
    return keys;
}

TEST(TerminalKeys, ARunOfEscapesIsReadOneEscAtATime) {
    // A held Esc key or a flood of Esc bytes: each Esc is a key of its own,
    // however long the run, in time that grows with the run and no more.
    const size_t count = 100000;
    long long start = milliseconds_now();
    std::vector<Key> keys = keys_of_buffer(std::string(count, '\x1B'));
    long long spent = milliseconds_now() - start;
    ASSERT_EQ(keys.size(), count);
    for (const Key& key : keys) ASSERT_EQ(key, (Key{KEY_ESC, 0}));
    EXPECT_LT(spent, 2000) << "ms for " << count << " Escs";
    // What follows the run decodes as it does alone; the pair before a whole
    // key sequence is still Alt with that key.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<Key> keys;
    } cases[] = {
        {"Esc before Esc Esc a", "\x1B\x1B\x1B" "a", {{KEY_ESC, 0}, {0x1E00, ALT}}},
        {"Esc before Esc Esc [ A", "\x1B\x1B\x1B[A", {{KEY_ESC, 0}, {0x9800, ALT}}},
        {"Esc Esc [ A twice", "\x1B\x1B[A\x1B\x1B[A", {{0x9800, ALT}, {0x9800, ALT}}},
        {"Esc Esc then a letter", "\x1B\x1B" "a", {{0x1E00, ALT}}},
    };
    for (const Case& c : cases) EXPECT_EQ(keys_of_buffer(c.bytes), c.keys) << c.what;
}

TEST(TerminalKeys, TerminfoNamesTheKeysOfOtherTerminals) {
    // The Linux console sends F1 as Esc [ [ A, which no xterm rule knows.
    terminal::KeyTable linux_keys = keys_of("linux");
    ASSERT_FALSE(linux_keys.empty()) << "no terminfo entry for linux";
    terminal::DecodeResult f1 = terminal::decode_key("\x1B[[A", linux_keys, false);
    EXPECT_EQ(f1.status, Decoded::KEY);
    EXPECT_EQ(f1.key.code, KEY_F1);
    EXPECT_EQ(f1.length, 4u);
    // A key string of the table that is only begun waits for the rest.
    EXPECT_EQ(terminal::decode_key("\x1B[[", linux_keys, false).status, Decoded::MORE);
}

TEST(TerminalKeys, KeysLeftInTheBufferGoBackAsTheBytesTheTerminalSends) {
    // Every key a terminal can report decodes back to itself.
    std::vector<Key> keys = {
        {typed_key('a'), 0},      {typed_key('A'), SHIFT},          {typed_key('1'), 0},
        {KEY_SPACE, 0},           {KEY_ENTER, 0},                   {KEY_ESC, 0},
        {KEY_TAB, 0},             {KEY_BACKSPACE, 0},               {KEY_CTRL_BACKSPACE, CTRL},
        {KEY_CTRL_A, CTRL},       {KEY_CTRL_Q, CTRL},               {KEY_SHIFT_TAB, SHIFT},
        {key_code(SCAN_A), ALT},  {key_code(SCAN_ALT_1), ALT},      {0x0082, 0},
    };
    for (uint16_t code : {KEY_F1, KEY_F10, KEY_F11, KEY_F12, KEY_HOME, KEY_UP, KEY_PGUP, KEY_LEFT,
                          KEY_RIGHT, KEY_END, KEY_DOWN, KEY_PGDN, KEY_INS, KEY_DEL})
        keys.push_back({code, 0});
    for (uint8_t scan : {SCAN_SHIFT_F1, SCAN_SHIFT_F10, SCAN_SHIFT_F11})
        keys.push_back({key_code(scan), SHIFT});
    for (uint8_t scan : {SCAN_CTRL_F1, SCAN_CTRL_F12, SCAN_CTRL_LEFT, SCAN_CTRL_RIGHT,
                         SCAN_CTRL_END, SCAN_CTRL_PGDN, SCAN_CTRL_HOME, SCAN_CTRL_PGUP})
        keys.push_back({key_code(scan), CTRL});
    for (uint8_t scan : {SCAN_ALT_F1, SCAN_ALT_F10, SCAN_ALT_F12, SCAN_ALT_UP, SCAN_ALT_DEL})
        keys.push_back({key_code(scan), ALT});
    keys.push_back({KEY_UP, SHIFT});
    for (const Key& key : keys) {
        std::string bytes = terminal::encode_key(key, xterm_keys());
        ASSERT_FALSE(bytes.empty()) << std::hex << key.code;
        terminal::DecodeResult back = terminal::decode_key(bytes, xterm_keys(), true);
        EXPECT_EQ(back.status, Decoded::KEY) << std::hex << key.code;
        EXPECT_EQ(back.length, bytes.size()) << std::hex << key.code;
        EXPECT_EQ(back.key.code, key.code) << std::hex << key.code << " came back as "
                                            << back.key.code;
    }
}

// Return goes as CR, though the terminal's keys name the keypad's Enter too
// (xterm's kent, Esc O M), which a shell does not take for Return.
TEST(TerminalKeys, ReturnGoesAsCarriageReturn) {
    ASSERT_EQ(terminal::decode_key("\x1BOM", xterm_keys(), true).key.code, KEY_ENTER);
    EXPECT_EQ(terminal::encode_key({KEY_ENTER, 0}, xterm_keys()), "\r");
}

// Key code 0000h (a recorded key the PC has no name for) is no key: no
// terminal sends anything for it, and it names no cursor or function key.
TEST(TerminalKeys, KeyCodeZeroIsNoKey) {
    EXPECT_EQ(terminal::encode_key({0, 0}, xterm_keys()), "");
    EXPECT_EQ(terminal::special_key_of_scan(0, nullptr), nullptr);
}

TEST(Cp437, EveryCodeIsAPrintableGlyph) {
    for (int code = 0; code < 256; ++code) {
        char32_t glyph = terminal::cp437_to_unicode(uint8_t(code));
        EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "code " << code;
        if (code != 0) {
            EXPECT_EQ(terminal::unicode_to_cp437(glyph), code) << "code " << code;
        }
    }
}

TEST(Cp437, GlyphsTheMenusUse) {
    struct Case {
        uint8_t code;
        char32_t glyph;
    } cases[] = {{0, U' '},      {1, U'\u263A'},   {2, U'\u263B'},   {24, U'\u2191'},
                 {26, U'\u2192'}, {127, U'\u2302'}, {179, U'\u2502'}, {186, U'\u2551'},
                 {196, U'\u2500'}, {201, U'\u2554'}, {205, U'\u2550'}, {255, U'\u00A0'}};
    for (const Case& c : cases) EXPECT_EQ(terminal::cp437_to_unicode(c.code), c.glyph) << int(c.code);
    EXPECT_EQ(terminal::cp437_utf8(2), "\xE2\x98\xBB");
    EXPECT_EQ(terminal::unicode_to_cp437(U'\u4E00'), -1);
}

// A paste read as it arrives, in pieces split anywhere: the characters it
// types, the bytes left for the key decoder, and whether it is still open.
TEST(Paste, TheTextBetweenTheMarksIsTypedWhereverItIsSplit) {
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        std::string typed;   // code page 437
        std::string left;    // bytes after the paste, for the key decoder
        bool open;           // the end mark has not come
    };
    const Case cases[] = {
        {"whole", {"\x1B[200~qqq\x1B[201~"}, "qqq", "", false},
        {"keys after it", {"\x1B[200~ab\x1B[201~\x1B[A"}, "ab", "\x1B[A", false},
        {"controls dropped", {"\x1B[200~a\r\nb\tc\x1B\x7F\x1B[201~"}, "abc", "", false},
        {"UTF-8 as code page 437", {"\x1B[200~\xC3\xA9\xE2\x95\x90\x1B[201~"}, "\x82\xCD", "", false},
        {"no glyph, not UTF-8", {"\x1B[200~a\xE4\xB8\x80\xFF" "b\x1B[201~"}, "ab", "", false},
        {"start mark split", {"\x1B[2", "00~x\x1B[201~"}, "x", "", false},
        {"end mark split", {"\x1B[200~x\x1B[2", "01~y"}, "x", "y", false},
        {"character split", {"\x1B[200~\xC3", "\xA9\x1B[201~"}, "\x82", "", false},
        {"end not yet come", {"\x1B[200~abc"}, "abc", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        terminal::PasteReader reader;
        std::string pending, typed;
        for (const std::string& piece : c.pieces) {
            pending += piece;
            std::vector<Key> keys;
            while (size_t taken = reader.take(pending, false, keys)) pending.erase(0, taken);
            for (const Key& key : keys) typed += char(key.code & 0xFF);
        }
        EXPECT_EQ(typed, c.typed);
        EXPECT_EQ(pending, c.left);
        EXPECT_EQ(reader.active(), c.open);
    }
    // A pasted letter is the key that types it, scan code and all.
    terminal::PasteReader reader;
    std::vector<Key> keys;
    reader.take("\x1B[200~q \x1B[201~", false, keys);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].code, typed_key('q'));
    EXPECT_EQ(keys[1].code, KEY_SPACE);
    // Not a paste: nothing taken, the bytes are keys.
    EXPECT_EQ(reader.take("q\x1B[200~", false, keys), 0u);
}

}  // namespace
