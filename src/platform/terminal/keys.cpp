#include "platform/terminal/keys.h"

#include <stdio.h>
#include <string.h>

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

constexpr SpecialKey SPECIAL_KEYS[] = {
    {'A', 0, "kcuu1", "kUP", {0x48, 0x48, 0x8D, 0x98}},
    {'B', 0, "kcud1", "kDN", {0x50, 0x50, 0x91, 0xA0}},
    {'C', 0, "kcuf1", "kRIT", {0x4D, 0x4D, 0x74, 0x9D}},
    {'D', 0, "kcub1", "kLFT", {0x4B, 0x4B, 0x73, 0x9B}},
    {'H', 1, "khome", "kHOM", {0x47, 0x47, 0x77, 0x97}},
    {'F', 4, "kend", "kEND", {0x4F, 0x4F, 0x75, 0x9F}},
    {'E', 0, "kb2", nullptr, {0x4C, 0x4C, 0x8F, 0x00}},
    {0, 2, "kich1", "kIC", {0x52, 0x52, 0x92, 0xA2}},
    {0, 3, "kdch1", "kDC", {0x53, 0x53, 0x93, 0xA3}},
    {0, 5, "kpp", "kPRV", {0x49, 0x49, 0x84, 0x99}},
    {0, 6, "knp", "kNXT", {0x51, 0x51, 0x76, 0xA1}},
    {'P', 11, "kf1", nullptr, {0x3B, 0x54, 0x5E, 0x68}},
    {'Q', 12, "kf2", nullptr, {0x3C, 0x55, 0x5F, 0x69}},
    {'R', 13, "kf3", nullptr, {0x3D, 0x56, 0x60, 0x6A}},
    {'S', 14, "kf4", nullptr, {0x3E, 0x57, 0x61, 0x6B}},
    {0, 15, "kf5", nullptr, {0x3F, 0x58, 0x62, 0x6C}},
    {0, 17, "kf6", nullptr, {0x40, 0x59, 0x63, 0x6D}},
    {0, 18, "kf7", nullptr, {0x41, 0x5A, 0x64, 0x6E}},
    {0, 19, "kf8", nullptr, {0x42, 0x5B, 0x65, 0x6F}},
    {0, 20, "kf9", nullptr, {0x43, 0x5C, 0x66, 0x70}},
    {0, 21, "kf10", nullptr, {0x44, 0x5D, 0x67, 0x71}},
    {0, 23, "kf11", nullptr, {0x85, 0x87, 0x89, 0x8B}},
    {0, 24, "kf12", nullptr, {0x86, 0x88, 0x8A, 0x8C}},
};
constexpr int FUNCTION_KEY_F1 = 11;   // index of F1 in SPECIAL_KEYS

// The BIOS key of a special key with modifiers: Alt wins over Ctrl over Shift
// in choosing the scan code, as on the PC; the shift byte keeps them all.
Key special_key(const SpecialKey& special, uint8_t shift) {
    int variant = shift & ALT ? 3 : shift & CTRL ? 2 : shift & SHIFT ? 1 : 0;
    uint8_t scan = special.scan[variant] ? special.scan[variant] : special.scan[0];
    return {uint16_t(scan << 8), shift};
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

// The US keyboard: each key's unshifted and shifted character and scan code.
struct TypingKey {
    char plain, shifted;
    uint8_t scan;
};
constexpr TypingKey TYPING_KEYS[] = {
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

const TypingKey* typing_key(char c, bool* shifted) {
    for (const TypingKey& key : TYPING_KEYS) {
        if (key.plain == c || key.shifted == c) {
            *shifted = key.shifted == c;
            return &key;
        }
    }
    return nullptr;
}

// Ctrl with a key that has a control character on the PC.
struct ControlKey {
    char plain;
    uint16_t code;
};
constexpr ControlKey CONTROL_KEYS[] = {
    {'2', 0x0300}, {'6', 0x071E}, {'-', 0x0C1F}, {'[', 0x1A1B}, {']', 0x1B1D}, {'\\', 0x2B1C},
};

// A key that gives a character, with modifiers from a terminal that reports
// them (CSI u, modifyOtherKeys) or from an Esc prefix (Alt).
DecodeResult character_key(char32_t c, uint8_t shift, size_t length) {
    auto key = [&](uint16_t code, uint8_t bits) {
        return DecodeResult{Decoded::KEY, {code, bits}, length};
    };
    switch (c) {
    case 27: return key(shift & ALT ? 0x0100 : 0x011B, shift);
    case 13: return key(shift & ALT ? 0x1C00 : shift & CTRL ? 0x1C0A : 0x1C0D, shift);
    case 9:
        if (shift & ALT) return key(0xA500, shift);
        if (shift & CTRL) return key(0x9400, shift);
        return key(shift & SHIFT ? 0x0F00 : 0x0F09, shift);
    case 8:
    case 127: return key(shift & ALT ? 0x0E00 : shift & CTRL ? 0x0E7F : 0x0E08, shift);
    case 32: return key(0x3920, shift);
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
    if (shift & ALT) {
        if (typing->scan <= 0x0D) return key(uint16_t((typing->scan + 0x76) << 8), shift);
        return key(uint16_t(typing->scan << 8), shift);
    }
    if (shift & CTRL) {
        if (letter) return key(uint16_t(typing->scan << 8 | (typing->plain - 'a' + 1)), shift);
        for (const ControlKey& control : CONTROL_KEYS)
            if (control.plain == typing->plain) return key(control.code, shift);
    }
    return key(uint16_t(typing->scan << 8 | c), shift);
}

// One byte that is not Esc, or the first byte of a UTF-8 character.
DecodeResult byte_key(std::string_view bytes, bool complete) {
    uint8_t b = uint8_t(bytes[0]);
    auto key = [](uint16_t code, uint8_t shift) { return DecodeResult{Decoded::KEY, {code, shift}, 1}; };
    switch (b) {
    case 0x00: return key(0x0300, CTRL);
    case 0x08:
    case 0x7F: return key(0x0E7F, CTRL);   // not the terminal's Backspace: Ctrl-Backspace
    case 0x09: return key(0x0F09, 0);
    case 0x0A: return key(0x240A, CTRL);
    case 0x0D: return key(0x1C0D, 0);
    case 0x1C: return key(0x2B1C, CTRL);
    case 0x1D: return key(0x1B1D, CTRL);
    case 0x1E: return key(0x071E, CTRL);
    case 0x1F: return key(0x0C1F, CTRL);
    }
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
    if (final == 'Z') return {Decoded::KEY, {0x0F00, uint8_t(shift | SHIFT)}, length};
    const SpecialKey* special = special_by_final(final);
    if (!special) return ignored;
    return {Decoded::KEY, special_key(*special, shift), length};
}

// SS3 (Esc O): cursor keys in application mode, F1 to F4, the keypad.
DecodeResult ss3_key(int modifier, char final, size_t length) {
    uint8_t shift = shift_of_modifier(modifier);
    if (const SpecialKey* special = special_by_final(final))
        return {Decoded::KEY, special_key(*special, shift), length};
    static const uint16_t KEYPAD_DIGITS[] = {0x5230, 0x4F31, 0x5032, 0x5133, 0x4B34,
                                             0x4C35, 0x4D36, 0x4737, 0x4838, 0x4939};
    uint16_t code = 0;
    if (final >= 'p' && final <= 'y') code = KEYPAD_DIGITS[final - 'p'];
    switch (final) {
    case 'M': code = 0x1C0D; break;
    case 'j': code = 0x372A; break;
    case 'k': code = 0x4E2B; break;
    case 'm': code = 0x4A2D; break;
    case 'n': code = 0x532E; break;
    case 'o': code = 0x352F; break;
    }
    if (!code) return {Decoded::IGNORED, {}, length};
    return {Decoded::KEY, {code, shift}, length};
}

// A sequence that starts with Esc and is not in the terminfo table.
DecodeResult escape_key(std::string_view bytes, const KeyTable& table, bool complete) {
    const DecodeResult more{Decoded::MORE, {}, 0};
    const DecodeResult lone_escape{Decoded::KEY, {0x011B, 0}, 1};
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
        // otherwise the first Esc is a key of its own.
        DecodeResult inner = decode_key(bytes.substr(1), table, complete);
        if (inner.status == Decoded::MORE) return more;
        if (inner.status == Decoded::KEY && inner.length > 1) {
            DecodeResult alt = inner;
            alt.length += 1;
            alt.key.shift |= ALT;
            for (const SpecialKey& special : SPECIAL_KEYS)
                if (inner.key.code == special.scan[0] << 8 || inner.key.code == special.scan[1] << 8) {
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
    if (code == 0x0E08 || code == 0x0E7F) return {Decoded::KEY, {0x0E08, SHIFT}, length};
    if (code == 0x0F09) return {Decoded::KEY, {0x1709, CTRL}, length};
    if ((code & 0xFF) == 0 || code >> 8 == 0) {
        // A special key or a character with no PC key: Alt adds only its bit.
        return {Decoded::KEY, {code, uint8_t(inner.key.shift | ALT)}, length};
    }
    uint8_t character = uint8_t(code & 0xFF);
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
    add("kbs", {0x0E08, 0});
    add("kent", {0x1C0D, 0});
    add("kcbt", {0x0F00, SHIFT});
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
    for (const KeySequence& known : table) has_backspace |= known.key.code == 0x0E08;
    if (!has_backspace) table.push_back({"\x7F", {0x0E08, 0}});
    return table;
}

std::string encode_key(Key key, const KeyTable& table) {
    uint8_t scan = uint8_t(key.code >> 8), character = uint8_t(key.code & 0xFF);
    uint8_t modifiers = key.shift & (SHIFT | CTRL | ALT);
    if (key.shift & 0x01) modifiers |= SHIFT;   // right Shift
    // The terminal's own string for exactly this key.
    for (const KeySequence& known : table)
        if (known.key.code == key.code && (known.key.shift & (SHIFT | CTRL | ALT)) == modifiers)
            return known.bytes;
    if (character != 0) {
        switch (key.code) {
        case 0x0E08: return "\x7F";
        case 0x0E7F: return "\x08";
        case 0x1C0A: return "\n";
        case 0x1709: return "\t";
        }
        if (character < 0x20 || character == 0x7F) return std::string(1, char(character));
        return cp437_utf8(character);
    }
    // Keys without a character: special keys by scan code, else Alt keys.
    for (const SpecialKey& special : SPECIAL_KEYS) {
        for (int variant = 0; variant < 4; ++variant) {
            if (special.scan[variant] != scan) continue;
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
    case 0x0300: return std::string(1, '\0');
    case 0x0F00: return "\x1B[Z";
    case 0x0100: return "\x1B\x1B";
    case 0x0E00: return "\x1B\x7F";
    case 0x1C00: return "\x1B\r";
    case 0x9400: return "\x1B[27;5;9~";
    case 0xA500: return "\x1B\t";
    }
    for (const TypingKey& typing : TYPING_KEYS) {
        uint8_t alt_scan = typing.scan <= 0x0D ? uint8_t(typing.scan + 0x76) : typing.scan;
        if (alt_scan == scan) return std::string("\x1B") + (modifiers & SHIFT ? typing.shifted : typing.plain);
    }
    return "";
}

}  // namespace terminal
