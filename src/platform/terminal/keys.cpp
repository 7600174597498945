#include "platform/terminal/keys.h"

#include <stdio.h>
#include <string.h>

#include "platform/bios_keys.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/terminfo.h"

namespace terminal {

namespace {

constexpr char ESC = 0x1B;

// The cursor and function keys. A terminal names them by a final letter
// (CSI A, SS3 P) or a number (CSI 5~), optionally with a modifier parameter.
// The BIOS scan code differs with the modifier: plain, Shift, Ctrl, Alt.
struct SpecialKey {
    char final;            // CSI/SS3 final letter, 0 for none
    int number;            // CSI number~, 0 for none
    const char* cap;       // terminfo name of the plain key
    const char* modified;  // terminfo extended name stem (kUP5 = Ctrl-Up), or null
    uint8_t scan[4];       // plain, Shift, Ctrl, Alt
};

// Function key n (1 to 12): F1 to F10 are runs of consecutive codes, F11
// and F12 pairs of their own.
constexpr SpecialKey function_key(char final, int number, const char* cap, int n) {
    if (n >= 11) {
        int i = n - 11;
        return {final, number, cap, nullptr,
                {uint8_t(SCAN_F11 + i), uint8_t(SCAN_SHIFT_F11 + i), uint8_t(SCAN_CTRL_F11 + i),
                 uint8_t(SCAN_ALT_F11 + i)}};
    }
    int i = n - 1;
    return {final, number, cap, nullptr,
            {uint8_t(SCAN_F1 + i), uint8_t(SCAN_SHIFT_F1 + i), uint8_t(SCAN_CTRL_F1 + i),
             uint8_t(SCAN_ALT_F1 + i)}};
}

constexpr SpecialKey SPECIAL_KEYS[] = {
    {'A', 0, "kcuu1", "kUP", {SCAN_UP, SCAN_UP, SCAN_CTRL_UP, SCAN_ALT_UP}},
    {'B', 0, "kcud1", "kDN", {SCAN_DOWN, SCAN_DOWN, SCAN_CTRL_DOWN, SCAN_ALT_DOWN}},
    {'C', 0, "kcuf1", "kRIT", {SCAN_RIGHT, SCAN_RIGHT, SCAN_CTRL_RIGHT, SCAN_ALT_RIGHT}},
    {'D', 0, "kcub1", "kLFT", {SCAN_LEFT, SCAN_LEFT, SCAN_CTRL_LEFT, SCAN_ALT_LEFT}},
    {'H', 1, "khome", "kHOM", {SCAN_HOME, SCAN_HOME, SCAN_CTRL_HOME, SCAN_ALT_HOME}},
    {'F', 4, "kend", "kEND", {SCAN_END, SCAN_END, SCAN_CTRL_END, SCAN_ALT_END}},
    {'E', 0, "kb2", nullptr, {SCAN_KEYPAD_5, SCAN_KEYPAD_5, SCAN_CTRL_KEYPAD_5, 0}},
    {0, 2, "kich1", "kIC", {SCAN_INS, SCAN_INS, SCAN_CTRL_INS, SCAN_ALT_INS}},
    {0, 3, "kdch1", "kDC", {SCAN_DEL, SCAN_DEL, SCAN_CTRL_DEL, SCAN_ALT_DEL}},
    {0, 5, "kpp", "kPRV", {SCAN_PGUP, SCAN_PGUP, SCAN_CTRL_PGUP, SCAN_ALT_PGUP}},
    {0, 6, "knp", "kNXT", {SCAN_PGDN, SCAN_PGDN, SCAN_CTRL_PGDN, SCAN_ALT_PGDN}},
    function_key('P', 11, "kf1", 1),
    function_key('Q', 12, "kf2", 2),
    function_key('R', 13, "kf3", 3),
    function_key('S', 14, "kf4", 4),
    function_key(0, 15, "kf5", 5),
    function_key(0, 17, "kf6", 6),
    function_key(0, 18, "kf7", 7),
    function_key(0, 19, "kf8", 8),
    function_key(0, 20, "kf9", 9),
    function_key(0, 21, "kf10", 10),
    function_key(0, 23, "kf11", 11),
    function_key(0, 24, "kf12", 12),
};
constexpr int FUNCTION_KEY_F1 = 11;   // index of F1 in SPECIAL_KEYS

// The BIOS key of a special key with modifiers: Alt wins over Ctrl over Shift
// in choosing the scan code, as on the PC; the shift byte keeps them all.
Key special_key(const SpecialKey& special, uint8_t shift) {
    int variant = shift & ALT ? 3 : shift & CTRL ? 2 : shift & SHIFT ? 1 : 0;
    uint8_t scan = special.scan[variant] ? special.scan[variant] : special.scan[0];
    return {key_code(scan), shift};
}

// The xterm modifier parameter (1 + Shift 1 + Alt 2 + Ctrl 4 + Meta 8) as
// shift-state bits; Meta counts as Alt.
uint8_t shift_of_modifier(int parameter) {
    int bits = parameter > 1 ? parameter - 1 : 0;
    return uint8_t((bits & 1 ? SHIFT : 0) | (bits & 2 || bits & 8 ? ALT : 0) | (bits & 4 ? CTRL : 0));
}
int modifier_of_shift(uint8_t shift) {
    return 1 + (shift & SHIFT ? 1 : 0) + (shift & ALT ? 2 : 0) + (shift & CTRL ? 4 : 0);
}

const TypingKey* typing_key(char c, bool* shifted) {
    for (const TypingKey& key : TYPING_KEYS) {
        if (key.plain == c || key.shifted == c) {
            *shifted = key.shifted == c;
            return &key;
        }
    }
    return nullptr;
}

// Alt with a typing key: the digit row has codes of its own, the other keys
// keep their scan codes.
uint8_t alt_scan(const TypingKey& typing) {
    bool digit_row = typing.scan >= SCAN_1 && typing.scan <= SCAN_EQUALS;
    return digit_row ? uint8_t(typing.scan - SCAN_1 + SCAN_ALT_1) : typing.scan;
}

// Ctrl with a key that is no letter but has a control character on the PC:
// the key's scan code with that character.
struct ControlKey {
    char plain;
    uint8_t character;
    constexpr uint16_t code() const { return key_code(typing_scan(plain), character); }
};
constexpr ControlKey CONTROL_KEYS[] = {
    {'2', 0x00}, {'6', 0x1E}, {'-', 0x1F}, {'[', 0x1B}, {']', 0x1D}, {'\\', 0x1C},
};
// The code of Ctrl with such a key, 0 for another key.
constexpr uint16_t control_key(char plain) {
    for (const ControlKey& control : CONTROL_KEYS)
        if (control.plain == plain) return control.code();
    return 0;
}
constexpr uint16_t KEY_CTRL_2 = control_key('2');   // Ctrl-@: character 00h

// A key that gives a character, with modifiers from a terminal that reports
// them (CSI u, modifyOtherKeys) or from an Esc prefix (Alt).
DecodeResult character_key(char32_t c, uint8_t shift, size_t length) {
    auto key = [&](uint16_t code, uint8_t bits) {
        return DecodeResult{Decoded::KEY, {code, bits}, length};
    };
    switch (c) {
    case 27: return key(shift & ALT ? KEY_ALT_ESC : KEY_ESC, shift);
    case 13:
        return key(shift & ALT ? KEY_ALT_ENTER : shift & CTRL ? KEY_CTRL_ENTER : KEY_ENTER, shift);
    case 9:
        if (shift & ALT) return key(KEY_ALT_TAB, shift);
        if (shift & CTRL) return key(KEY_CTRL_TAB, shift);
        return key(shift & SHIFT ? KEY_SHIFT_TAB : KEY_TAB, shift);
    case 8:
    case 127:
        if (shift & ALT) return key(KEY_ALT_BACKSPACE, shift);
        return key(shift & CTRL ? KEY_CTRL_BACKSPACE : KEY_BACKSPACE, shift);
    case 32: return key(KEY_SPACE, shift);
    }
    if (c >= 0x80) {
        int code = unicode_to_cp437(c);
        if (code < 0) return {Decoded::IGNORED, {}, length};
        return key(uint16_t(code), shift);
    }
    if (c < 0x20) {
        // A control character given as a code: the letter with Ctrl.
        return character_key(c + 0x60, uint8_t(shift | CTRL), length);
    }
    bool shifted = false;
    const TypingKey* typing = typing_key(char(c), &shifted);
    if (!typing) return key(uint16_t(c), shift);   // no PC key: the character alone
    if (shift & SHIFT && !shifted) {
        shifted = true;   // CSI u reports Shift with the unshifted character
        c = char32_t(typing->shifted);
    }
    if (shifted) shift |= SHIFT;
    bool letter = typing->plain >= 'a' && typing->plain <= 'z';
    if (shift & ALT) return key(key_code(alt_scan(*typing)), shift);
    if (shift & CTRL) {
        if (letter) return key(ctrl_letter_key(typing->plain), shift);
        if (uint16_t code = control_key(typing->plain)) return key(code, shift);
    }
    return key(key_code(typing->scan, uint8_t(c)), shift);
}

// One byte that is not Esc, or the first byte of a UTF-8 character.
DecodeResult byte_key(std::string_view bytes, bool complete) {
    uint8_t b = uint8_t(bytes[0]);
    auto key = [](uint16_t code, uint8_t shift) { return DecodeResult{Decoded::KEY, {code, shift}, 1}; };
    switch (b) {
    case 0x08:
    case 0x7F: return key(KEY_CTRL_BACKSPACE, CTRL);   // not the terminal's Backspace
    }
    // A control character of CONTROL_KEYS is that key with Ctrl alone (as a
    // letter's, through character_key, 00h would be Ctrl-` and 1Ch Ctrl-|).
    for (const ControlKey& control : CONTROL_KEYS)
        if (control.character == b) return key(control.code(), CTRL);
    if (b < 0x20) return character_key(b, 0, 1);
    if (b < 0x80) return character_key(b, 0, 1);
    // UTF-8: the length from the first byte, then continuation bytes.
    size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (length == 0 || b >= 0xF8) return {Decoded::IGNORED, {}, 1};
    char32_t c = b & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if (i >= bytes.size()) return complete ? DecodeResult{Decoded::IGNORED, {}, i}
                                               : DecodeResult{Decoded::MORE, {}, 0};
        uint8_t next = uint8_t(bytes[i]);
        if ((next & 0xC0) != 0x80) return {Decoded::IGNORED, {}, i};
        c = c << 6 | (next & 0x3F);
    }
    return character_key(c, 0, length);
}

const SpecialKey* special_by_final(char final) {
    for (const SpecialKey& special : SPECIAL_KEYS)
        if (special.final == final) return &special;
    return nullptr;
}
const SpecialKey* special_by_number(int number) {
    if (number == 7) number = 1;   // rxvt's Home and End
    if (number == 8) number = 4;
    for (const SpecialKey& special : SPECIAL_KEYS)
        if (special.number == number) return &special;
    return nullptr;
}

// A complete CSI sequence: parameters and final byte.
DecodeResult csi_key(std::string_view parameters, char final, size_t length) {
    DecodeResult ignored{Decoded::IGNORED, {}, length};
    if (!parameters.empty() && parameters[0] >= '<' && parameters[0] <= '?')
        return ignored;   // private: mouse reports, answers to queries
    int values[3] = {0, 0, 0};
    int count = 0;
    bool in_sub_parameter = false;
    for (char c : parameters) {
        if (c == ';') {
            if (++count >= 3) return ignored;
            in_sub_parameter = false;
        } else if (c == ':') {
            in_sub_parameter = true;   // kitty's alternate keys and event types
        } else if (c >= '0' && c <= '9' && !in_sub_parameter) {
            values[count] = values[count] * 10 + (c - '0');
            if (values[count] > 0x10FFFF) return ignored;
        } else if (c < '0' || c > '9') {
            return ignored;
        }
    }
    uint8_t shift = shift_of_modifier(values[1]);
    if (final == '~') {
        if (values[0] == 27) return character_key(char32_t(values[2]), shift_of_modifier(values[1]), length);
        const SpecialKey* special = special_by_number(values[0]);
        if (!special) return ignored;
        return {Decoded::KEY, special_key(*special, shift), length};
    }
    if (final == 'u') return character_key(char32_t(values[0]), shift, length);
    if (final == 'Z') return {Decoded::KEY, {KEY_SHIFT_TAB, uint8_t(shift | SHIFT)}, length};
    const SpecialKey* special = special_by_final(final);
    if (!special) return ignored;
    return {Decoded::KEY, special_key(*special, shift), length};
}

// SS3 (Esc O): cursor keys in application mode, F1 to F4, the keypad.
DecodeResult ss3_key(int modifier, char final, size_t length) {
    uint8_t shift = shift_of_modifier(modifier);
    if (const SpecialKey* special = special_by_final(final))
        return {Decoded::KEY, special_key(*special, shift), length};
    // The keypad digits 0 to 9 share their keys with the cursor keys.
    static const uint8_t KEYPAD_DIGITS[] = {SCAN_INS,  SCAN_END,      SCAN_DOWN,  SCAN_PGDN,
                                            SCAN_LEFT, SCAN_KEYPAD_5, SCAN_RIGHT, SCAN_HOME,
                                            SCAN_UP,   SCAN_PGUP};
    uint16_t code = 0;
    if (final >= 'p' && final <= 'y') {
        int digit = final - 'p';
        code = key_code(KEYPAD_DIGITS[digit], uint8_t('0' + digit));
    }
    switch (final) {
    case 'M': code = KEY_ENTER; break;
    case 'j': code = key_code(SCAN_KEYPAD_STAR, '*'); break;
    case 'k': code = key_code(SCAN_KEYPAD_PLUS, '+'); break;
    case 'm': code = key_code(SCAN_KEYPAD_MINUS, '-'); break;
    case 'n': code = key_code(SCAN_DEL, '.'); break;
    case 'o': code = typed_key('/'); break;   // int 16h function 00h gives it as the / key
    }
    if (!code) return {Decoded::IGNORED, {}, length};
    return {Decoded::KEY, {code, shift}, length};
}

// A sequence that starts with Esc and is not in the terminfo table.
DecodeResult escape_key(std::string_view bytes, const KeyTable& table, bool complete) {
    const DecodeResult more{Decoded::MORE, {}, 0};
    const DecodeResult lone_escape{Decoded::KEY, {KEY_ESC, 0}, 1};
    if (bytes.size() == 1) return complete ? lone_escape : more;
    char second = bytes[1];
    if (second == '[' || second == 'O') {
        size_t i = 2;
        while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x3F) ++i;
        if (i == bytes.size()) {
            if (!complete) return more;
            if (i == 2) return character_key(char32_t(second), ALT, 2);   // Alt-[ or Alt-O
            return {Decoded::IGNORED, {}, i};
        }
        char final = bytes[i];
        if (final < 0x40 || final > 0x7E) return {Decoded::IGNORED, {}, i};
        std::string_view parameters = bytes.substr(2, i - 2);
        if (second == '[') return csi_key(parameters, final, i + 1);
        int modifier = 0;
        for (char c : parameters) {
            if (c >= '0' && c <= '9') modifier = modifier * 10 + (c - '0');
            if (modifier > 255) return {Decoded::IGNORED, {}, i + 1};   // no modifier is that large
        }
        return ss3_key(modifier, final, i + 1);
    }
    if (second == ESC) {
        // Esc before a whole special-key sequence is Alt with that key (rxvt);
        // otherwise the first Esc is a key of its own. So is the first of
        // three: no key sends more than two, and looking no further keeps a
        // run of Escs to one step and constant work per Esc.
        if (bytes.size() > 2 && bytes[2] == ESC) return lone_escape;
        DecodeResult inner = decode_key(bytes.substr(1), table, complete);
        if (inner.status == Decoded::MORE) return more;
        if (inner.status == Decoded::KEY && inner.length > 1) {
            DecodeResult alt = inner;
            alt.length += 1;
            alt.key.shift |= ALT;
            for (const SpecialKey& special : SPECIAL_KEYS)
                if (inner.key.code == key_code(special.scan[0]) ||
                    inner.key.code == key_code(special.scan[1])) {
                    alt.key = special_key(special, uint8_t(inner.key.shift | ALT));
                }
            return alt;
        }
        return lone_escape;
    }
    // Esc then a key: Alt with that key. Alt-Backspace and Alt-Tab stand in
    // for Shift-Backspace and Ctrl-I, which such terminals cannot send.
    DecodeResult inner = decode_key(bytes.substr(1), table, complete);
    if (inner.status == Decoded::MORE) return more;
    if (inner.status != Decoded::KEY) return {Decoded::IGNORED, {}, 1 + inner.length};
    size_t length = 1 + inner.length;
    uint16_t code = inner.key.code;
    if (code == KEY_BACKSPACE || code == KEY_CTRL_BACKSPACE)
        return {Decoded::KEY, {KEY_BACKSPACE, SHIFT}, length};
    if (code == KEY_TAB) return {Decoded::KEY, {KEY_CTRL_I, CTRL}, length};
    if (key_char(code) == 0 || key_scan(code) == 0) {
        // A special key or a character with no PC key: Alt adds only its bit.
        return {Decoded::KEY, {code, uint8_t(inner.key.shift | ALT)}, length};
    }
    uint8_t character = key_char(code);
    char32_t c = character;
    if (inner.key.shift & CTRL && character < 0x20) c = character == 0x0A ? 'j' : character + 0x60;
    return character_key(c, uint8_t((inner.key.shift & ~SHIFT) | ALT), length);
}

}  // namespace

DecodeResult decode_key(std::string_view bytes, const KeyTable& table, bool complete) {
    // The terminal's own strings first, the longest that matches.
    const KeySequence* best = nullptr;
    bool longer_possible = false;
    for (const KeySequence& sequence : table) {
        std::string_view known = sequence.bytes;
        if (bytes.substr(0, known.size()) == known) {
            if (!best || known.size() > best->bytes.size()) best = &sequence;
        } else if (known.size() > bytes.size() && known.substr(0, bytes.size()) == bytes) {
            longer_possible = true;
        }
    }
    if (longer_possible && !complete) return {Decoded::MORE, {}, 0};
    if (best) return {Decoded::KEY, best->key, best->bytes.size()};
    if (bytes[0] == ESC) return escape_key(bytes, table, complete);
    return byte_key(bytes, complete);
}

KeyTable terminfo_keys() {
    KeyTable table;
    auto add = [&](const char* name, Key key) {
        std::string value = terminfo::text(name);
        if (value.empty()) return;
        for (const KeySequence& known : table)
            if (known.bytes == value) return;
        table.push_back({value, key});
    };
    add("kbs", {KEY_BACKSPACE, 0});
    add("kent", {KEY_ENTER, 0});
    add("kcbt", {KEY_SHIFT_TAB, SHIFT});
    for (const SpecialKey& special : SPECIAL_KEYS) add(special.cap, special_key(special, 0));
    add("kri", special_key(SPECIAL_KEYS[0], SHIFT));
    add("kind", special_key(SPECIAL_KEYS[1], SHIFT));
    // Function keys 13 and up, in the xterm numbering: 12 each with Shift,
    // Ctrl, Ctrl-Shift, Alt, Alt-Shift.
    static const uint8_t F13_SHIFTS[] = {SHIFT, CTRL, CTRL | SHIFT, ALT, ALT | SHIFT};
    for (int group = 0; group < 5; ++group) {
        for (int i = 0; i < 12; ++i) {
            char name[8];
            snprintf(name, sizeof name, "kf%d", 13 + group * 12 + i);
            add(name, special_key(SPECIAL_KEYS[FUNCTION_KEY_F1 + i], F13_SHIFTS[group]));
        }
    }
    // The modified cursor keys: kLFT is Shift-Left, kLFT5 Ctrl-Left, and so on.
    for (const SpecialKey& special : SPECIAL_KEYS) {
        if (!special.modified) continue;
        add(special.modified, special_key(special, SHIFT));
        for (int modifier = 2; modifier <= 8; ++modifier) {
            char name[16];
            snprintf(name, sizeof name, "%s%d", special.modified, modifier);
            add(name, special_key(special, shift_of_modifier(modifier)));
        }
    }
    // Without a Backspace string, DEL is Backspace as on most terminals.
    bool has_backspace = false;
    for (const KeySequence& known : table) has_backspace |= known.key.code == KEY_BACKSPACE;
    if (!has_backspace) table.push_back({"\x7F", {KEY_BACKSPACE, 0}});
    return table;
}

uint8_t make_code_of(uint16_t code) {
    constexpr uint8_t MAKE_F11 = 0x57, MAKE_F12 = 0x58;
    uint8_t scan = key_scan(code);
    for (const SpecialKey& special : SPECIAL_KEYS)
        for (uint8_t variant : special.scan)
            if (variant == scan && scan != 0) {
                if (special.scan[0] == SCAN_F11) return MAKE_F11;
                if (special.scan[0] == SCAN_F12) return MAKE_F12;
                return special.scan[0];
            }
    if (scan >= SCAN_ALT_1 && scan <= SCAN_ALT_1 + (SCAN_EQUALS - SCAN_1))
        return uint8_t(scan - SCAN_ALT_1 + SCAN_1);
    if (scan == SCAN_CTRL_TAB || scan == SCAN_ALT_TAB) return SCAN_TAB;
    return scan;
}

const char* special_key_of_scan(uint8_t scan, uint8_t* modifier) {
    static const uint8_t VARIANT_SHIFT[] = {0, SHIFT, CTRL, ALT};
    for (const SpecialKey& special : SPECIAL_KEYS)
        for (int variant = 0; variant < 4; ++variant)
            // 0 marks a variant the key does not have (Alt with keypad 5).
            if (special.scan[variant] == scan && scan != 0) {
                if (modifier) *modifier = VARIANT_SHIFT[variant];
                return special.cap;
            }
    return nullptr;
}

std::string encode_key(Key key, const KeyTable& table) {
    uint8_t scan = key_scan(key.code), character = key_char(key.code);
    uint8_t modifiers = key.shift & (SHIFT | CTRL | ALT);
    if (key.shift & 0x01) modifiers |= SHIFT;   // right Shift
    // The terminal's own string for exactly this key. Not for Return: the
    // table's Enter is the keypad's (terminfo's kent, Esc O M in xterm), which
    // a shell does not take for Return; the Return key sends CR.
    if (key.code == KEY_ENTER) return "\r";
    for (const KeySequence& known : table)
        if (known.key.code == key.code && (known.key.shift & (SHIFT | CTRL | ALT)) == modifiers)
            return known.bytes;
    if (character != 0) {
        switch (key.code) {
        case KEY_BACKSPACE: return "\x7F";
        case KEY_CTRL_BACKSPACE: return "\x08";
        case KEY_CTRL_ENTER: return "\n";
        case KEY_CTRL_I: return "\t";
        }
        if (character < 0x20 || character == 0x7F) return std::string(1, char(character));
        return cp437_utf8(character);
    }
    // Keys without a character: special keys by scan code, else Alt keys.
    for (const SpecialKey& special : SPECIAL_KEYS) {
        for (int variant = 0; variant < 4; ++variant) {
            if (special.scan[variant] != scan || scan == 0) continue;
            static const uint8_t VARIANT_SHIFT[] = {0, SHIFT, CTRL, ALT};
            uint8_t shift = uint8_t(modifiers | VARIANT_SHIFT[variant]);
            for (const KeySequence& known : table)
                if (known.key == special_key(special, shift)) return known.bytes;
            char text[24];
            int modifier = modifier_of_shift(shift);
            if (special.final) {
                if (modifier == 1) snprintf(text, sizeof text, "\x1BO%c", special.final);
                else snprintf(text, sizeof text, "\x1B[1;%d%c", modifier, special.final);
            } else if (modifier == 1) {
                snprintf(text, sizeof text, "\x1B[%d~", special.number);
            } else {
                snprintf(text, sizeof text, "\x1B[%d;%d~", special.number, modifier);
            }
            return text;
        }
    }
    switch (key.code) {
    case KEY_SHIFT_TAB: return "\x1B[Z";
    case KEY_ALT_ESC: return "\x1B\x1B";
    case KEY_ALT_BACKSPACE: return "\x1B\x7F";
    case KEY_ALT_ENTER: return "\x1B\r";
    case KEY_CTRL_TAB: return "\x1B[27;5;9~";
    case KEY_ALT_TAB: return "\x1B\t";
    case KEY_CTRL_2: return std::string(1, '\0');
    }
    for (const TypingKey& typing : TYPING_KEYS) {
        if (alt_scan(typing) == scan)
            return std::string("\x1B") + (modifiers & SHIFT ? typing.shifted : typing.plain);
    }
    return "";
}

}  // namespace terminal
