// Terminal input as PC keys: the bytes a terminal sends for a key press are
// turned into the BIOS key code (scan code high byte, character low byte, as
// int 16h function 00h gives it) and a shift-state byte; and back, for the
// keys left in the keyboard buffer when the program ends.
//
// Sequences come from two places: the terminal's terminfo entry (its own key
// strings, the modified forms such as kUP5 included) and the xterm forms
// every modern terminal shares (CSI letter or number with a modifier
// parameter, CSI u, CSI 27;m;c~ of modifyOtherKeys, SS3 keypad keys).
//
// Keys a terminal cannot tell apart, and what to press instead:
// - Shift-Backspace sends the same byte as Backspace unless the terminal
//   reports modifiers (xterm's modifyOtherKeys, which the program asks for,
//   or the CSI u protocol). Elsewhere press Alt-Backspace: it stands in for
//   Shift-Backspace (the toggle of the code capture editor).
// - Ctrl-I sends the byte of Tab under the same condition; Alt-Tab (Esc then
//   Tab) stands in for it.
// - Ctrl-H and Ctrl-Backspace send the same byte: both give Ctrl-Backspace.
//   Ctrl-M is Enter and Ctrl-[ is Esc for the same reason.
// - Esc followed within the escape delay by another key reads as Alt with
//   that key, as terminals send Alt.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace terminal {

// Bits of the BIOS shift-state byte set for a key's modifiers. Shift is
// reported as the left Shift key.
constexpr uint8_t SHIFT = 0x02, CTRL = 0x04, ALT = 0x08;
// Num Lock, which the front end reports on in every shift-state byte, as a
// PC usually starts, so that hot keys whose mask includes it match.
constexpr uint8_t NUM_LOCK = 0x20;

struct Key {
    uint16_t code;   // scan code high byte, character low byte
    uint8_t shift;   // shift-state byte
    bool operator==(const Key&) const = default;
};

// A key string from the terminal's description.
struct KeySequence {
    std::string bytes;
    Key key;
};
using KeyTable = std::vector<KeySequence>;

// The key strings of the current terminfo entry (terminfo::load or setupterm must
// have run). Plain keys come first, so that a string named twice means the
// plain key.
KeyTable terminfo_keys();

enum class Decoded {
    KEY,       // a key of `length` bytes
    IGNORED,   // `length` bytes that are no key (an unknown or malformed sequence)
    MORE,      // the bytes may be the start of a longer sequence: wait for more
};
struct DecodeResult {
    Decoded status;
    Key key;
    size_t length;
};

// Decodes the first key in bytes (not empty). When `complete` is set no more
// bytes are coming soon (the escape delay has passed), so a lone Esc is Esc
// and an unfinished sequence is taken as far as it goes; MORE is then never
// returned.
DecodeResult decode_key(std::string_view bytes, const KeyTable& table, bool complete);

// The cursor or function key a scan code stands for, by its terminfo name
// ("kcuu1", "kf1", "knp"), with the modifier its scan code implies (SHIFT,
// CTRL, ALT or 0); null for a scan code of any other key.
const char* special_key_of_scan(uint8_t scan, uint8_t* modifier);

// The scan code the keyboard itself sends (at port 60h) when the key of a
// BIOS key code goes down: the BIOS gives a cursor or function key with
// Shift, Ctrl or Alt, and the digit row with Alt, codes of their own (Shift-F10
// is 5Dh, F11 85h), the keyboard one code per key (44h, 57h).
uint8_t make_code_of(uint16_t code);

// The bytes the terminal would send for a BIOS key code with its shift-state
// byte; "" for a key no terminal sends.
std::string encode_key(Key key, const KeyTable& table);

}  // namespace terminal
