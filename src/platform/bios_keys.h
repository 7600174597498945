// The PC's keys as the BIOS keyboard services (int 16h) give them, named once
// for the program, the virtual PC, the terminal front end and the tests.
//
// A key code holds the key's scan code in its high byte and its character in
// the low byte, 0 for a key that gives no character (the cursor and function
// keys, and every key with Alt). A key that has a code of its own with Shift,
// Ctrl or Alt has a scan code for each.
//
// Only <stdint.h> is used here so that the header compiles freestanding for
// real mode as well as for Linux.
#pragma once
#include <stdint.h>

constexpr uint16_t key_code(uint8_t scan, uint8_t character = 0) {
    return uint16_t(scan << 8 | character);
}
constexpr uint8_t key_scan(uint16_t key) { return uint8_t(key >> 8); }
constexpr uint8_t key_char(uint16_t key) { return uint8_t(key & 0xFF); }

// ---- Typing keys ------------------------------------------------------------
// The US keyboard's keys that type a character: the character, the one typed
// with Shift, the scan code (the same with or without Shift or Ctrl).
struct TypingKey {
    char plain, shifted;
    uint8_t scan;
};
inline constexpr TypingKey TYPING_KEYS[] = {
    {'1', '!', 0x02}, {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06},
    {'6', '^', 0x07}, {'7', '&', 0x08}, {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B},
    {'-', '_', 0x0C}, {'=', '+', 0x0D}, {'q', 'Q', 0x10}, {'w', 'W', 0x11}, {'e', 'E', 0x12},
    {'r', 'R', 0x13}, {'t', 'T', 0x14}, {'y', 'Y', 0x15}, {'u', 'U', 0x16}, {'i', 'I', 0x17},
    {'o', 'O', 0x18}, {'p', 'P', 0x19}, {'[', '{', 0x1A}, {']', '}', 0x1B}, {'a', 'A', 0x1E},
    {'s', 'S', 0x1F}, {'d', 'D', 0x20}, {'f', 'F', 0x21}, {'g', 'G', 0x22}, {'h', 'H', 0x23},
    {'j', 'J', 0x24}, {'k', 'K', 0x25}, {'l', 'L', 0x26}, {';', ':', 0x27}, {'\'', '"', 0x28},
    {'`', '~', 0x29}, {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F}, {'b', 'B', 0x30}, {'n', 'N', 0x31}, {'m', 'M', 0x32}, {',', '<', 0x33},
    {'.', '>', 0x34}, {'/', '?', 0x35},
};

// The scan code of the typing key that gives a character, with or without
// Shift; 0 when no typing key gives it.
constexpr uint8_t typing_scan(char c) {
    for (const TypingKey& key : TYPING_KEYS)
        if (key.plain == c || key.shifted == c) return key.scan;
    return 0;
}
// The key code of a character typed on a typing key.
constexpr uint16_t typed_key(char c) { return key_code(typing_scan(c), uint8_t(c)); }
// Ctrl with a letter key: the letter's scan code and control character.
constexpr uint16_t ctrl_letter_key(char letter) {
    return key_code(typing_scan(letter), uint8_t(letter & 0x1F));
}

// The keys of the digit row, 1 to "=", give codes of their own with Alt.
constexpr uint8_t SCAN_1 = typing_scan('1'), SCAN_EQUALS = typing_scan('=');
constexpr uint8_t SCAN_ALT_1 = 0x78;   // on to Alt-"=" at 83h
// Letters with Ctrl that the help editor takes as commands.
constexpr uint8_t SCAN_A = typing_scan('a'), SCAN_I = typing_scan('i'),
                  SCAN_Q = typing_scan('q'), SCAN_R = typing_scan('r');

// ---- Keys that are not typing keys --------------------------------------------
constexpr uint8_t SCAN_ESC = 0x01;
constexpr uint8_t SCAN_BACKSPACE = 0x0E;
constexpr uint8_t SCAN_TAB = 0x0F;
constexpr uint8_t SCAN_ENTER = 0x1C;
constexpr uint8_t SCAN_SPACE = 0x39;
constexpr uint8_t SCAN_CTRL_TAB = 0x94;
constexpr uint8_t SCAN_ALT_TAB = 0xA5;

// The cursor keys, and the numeric keypad they share with the digits.
constexpr uint8_t SCAN_KEYPAD_STAR = 0x37;
constexpr uint8_t SCAN_HOME = 0x47;
constexpr uint8_t SCAN_UP = 0x48;
constexpr uint8_t SCAN_PGUP = 0x49;
constexpr uint8_t SCAN_KEYPAD_MINUS = 0x4A;
constexpr uint8_t SCAN_LEFT = 0x4B;
constexpr uint8_t SCAN_KEYPAD_5 = 0x4C;
constexpr uint8_t SCAN_RIGHT = 0x4D;
constexpr uint8_t SCAN_KEYPAD_PLUS = 0x4E;
constexpr uint8_t SCAN_END = 0x4F;
constexpr uint8_t SCAN_DOWN = 0x50;
constexpr uint8_t SCAN_PGDN = 0x51;
constexpr uint8_t SCAN_INS = 0x52;
constexpr uint8_t SCAN_DEL = 0x53;
// With Shift the cursor keys keep their scan codes; with Ctrl and Alt they
// have these.
constexpr uint8_t SCAN_CTRL_LEFT = 0x73;
constexpr uint8_t SCAN_CTRL_RIGHT = 0x74;
constexpr uint8_t SCAN_CTRL_END = 0x75;
constexpr uint8_t SCAN_CTRL_PGDN = 0x76;
constexpr uint8_t SCAN_CTRL_HOME = 0x77;
constexpr uint8_t SCAN_CTRL_PGUP = 0x84;
constexpr uint8_t SCAN_CTRL_UP = 0x8D;
constexpr uint8_t SCAN_CTRL_KEYPAD_5 = 0x8F;
constexpr uint8_t SCAN_CTRL_DOWN = 0x91;
constexpr uint8_t SCAN_CTRL_INS = 0x92;
constexpr uint8_t SCAN_CTRL_DEL = 0x93;
constexpr uint8_t SCAN_ALT_HOME = 0x97;
constexpr uint8_t SCAN_ALT_UP = 0x98;
constexpr uint8_t SCAN_ALT_PGUP = 0x99;
constexpr uint8_t SCAN_ALT_LEFT = 0x9B;
constexpr uint8_t SCAN_ALT_RIGHT = 0x9D;
constexpr uint8_t SCAN_ALT_END = 0x9F;
constexpr uint8_t SCAN_ALT_DOWN = 0xA0;
constexpr uint8_t SCAN_ALT_PGDN = 0xA1;
constexpr uint8_t SCAN_ALT_INS = 0xA2;
constexpr uint8_t SCAN_ALT_DEL = 0xA3;

// The function keys. F1 to F10 alone and with Shift, Ctrl or Alt are four
// runs of ten consecutive codes; F11 and F12 came later and have pairs of
// codes of their own for each.
constexpr uint8_t SCAN_F1 = 0x3B;
constexpr uint8_t SCAN_F2 = 0x3C;
constexpr uint8_t SCAN_F3 = 0x3D;
constexpr uint8_t SCAN_F4 = 0x3E;
constexpr uint8_t SCAN_F5 = 0x3F;
constexpr uint8_t SCAN_F6 = 0x40;
constexpr uint8_t SCAN_F7 = 0x41;
constexpr uint8_t SCAN_F8 = 0x42;
constexpr uint8_t SCAN_F9 = 0x43;
constexpr uint8_t SCAN_F10 = 0x44;
constexpr uint8_t SCAN_SHIFT_F1 = 0x54, SCAN_SHIFT_F10 = SCAN_SHIFT_F1 + 9;
constexpr uint8_t SCAN_CTRL_F1 = 0x5E, SCAN_CTRL_F10 = SCAN_CTRL_F1 + 9;
constexpr uint8_t SCAN_ALT_F1 = 0x68, SCAN_ALT_F10 = SCAN_ALT_F1 + 9;
constexpr uint8_t SCAN_F11 = 0x85, SCAN_F12 = 0x86;
constexpr uint8_t SCAN_SHIFT_F11 = 0x87, SCAN_SHIFT_F12 = 0x88;
constexpr uint8_t SCAN_CTRL_F11 = 0x89, SCAN_CTRL_F12 = 0x8A;
constexpr uint8_t SCAN_ALT_F11 = 0x8B, SCAN_ALT_F12 = 0x8C;

// ---- Key codes ----------------------------------------------------------------
constexpr uint16_t KEY_ESC = key_code(SCAN_ESC, 0x1B);
constexpr uint16_t KEY_ALT_ESC = key_code(SCAN_ESC);
constexpr uint16_t KEY_ENTER = key_code(SCAN_ENTER, '\r');
constexpr uint16_t KEY_CTRL_ENTER = key_code(SCAN_ENTER, '\n');
constexpr uint16_t KEY_ALT_ENTER = key_code(SCAN_ENTER);
constexpr uint16_t KEY_SPACE = key_code(SCAN_SPACE, ' ');
// Backspace gives 08h alone and with Shift, 7Fh with Ctrl.
constexpr uint16_t KEY_BACKSPACE = key_code(SCAN_BACKSPACE, 0x08);
constexpr uint16_t KEY_CTRL_BACKSPACE = key_code(SCAN_BACKSPACE, 0x7F);
constexpr uint16_t KEY_ALT_BACKSPACE = key_code(SCAN_BACKSPACE);
constexpr uint16_t KEY_TAB = key_code(SCAN_TAB, '\t');
constexpr uint16_t KEY_SHIFT_TAB = key_code(SCAN_TAB);
constexpr uint16_t KEY_CTRL_TAB = key_code(SCAN_CTRL_TAB);
constexpr uint16_t KEY_ALT_TAB = key_code(SCAN_ALT_TAB);

constexpr uint16_t KEY_HOME = key_code(SCAN_HOME);
constexpr uint16_t KEY_UP = key_code(SCAN_UP);
constexpr uint16_t KEY_PGUP = key_code(SCAN_PGUP);
constexpr uint16_t KEY_LEFT = key_code(SCAN_LEFT);
constexpr uint16_t KEY_RIGHT = key_code(SCAN_RIGHT);
constexpr uint16_t KEY_END = key_code(SCAN_END);
constexpr uint16_t KEY_DOWN = key_code(SCAN_DOWN);
constexpr uint16_t KEY_PGDN = key_code(SCAN_PGDN);
constexpr uint16_t KEY_INS = key_code(SCAN_INS);
constexpr uint16_t KEY_DEL = key_code(SCAN_DEL);

constexpr uint16_t KEY_F1 = key_code(SCAN_F1);
constexpr uint16_t KEY_F2 = key_code(SCAN_F2);
constexpr uint16_t KEY_F3 = key_code(SCAN_F3);
constexpr uint16_t KEY_F4 = key_code(SCAN_F4);
constexpr uint16_t KEY_F5 = key_code(SCAN_F5);
constexpr uint16_t KEY_F6 = key_code(SCAN_F6);
constexpr uint16_t KEY_F7 = key_code(SCAN_F7);
constexpr uint16_t KEY_F8 = key_code(SCAN_F8);
constexpr uint16_t KEY_F9 = key_code(SCAN_F9);
constexpr uint16_t KEY_F10 = key_code(SCAN_F10);
constexpr uint16_t KEY_F11 = key_code(SCAN_F11);
constexpr uint16_t KEY_F12 = key_code(SCAN_F12);

constexpr uint16_t KEY_CTRL_A = ctrl_letter_key('a');
constexpr uint16_t KEY_CTRL_I = ctrl_letter_key('i');   // not Tab: the I key's own code
constexpr uint16_t KEY_CTRL_Q = ctrl_letter_key('q');
constexpr uint16_t KEY_CTRL_R = ctrl_letter_key('r');
