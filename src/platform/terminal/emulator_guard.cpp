#include "platform/terminal/emulator_guard.h"

#include <string.h>

#include <stdio.h>

namespace terminal {

namespace {

constexpr char CANCEL = 0x18;   // ends any sequence the emulator is reading, and nothing else
constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";
// A harmless mode change (mode 0 does not exist) after which the emulator
// puts its cursor back on the screen, as after every control sequence.
constexpr char KEEP_CURSOR_ON_SCREEN[] = "\x1B[?0h";
// What a soft reset (DECSTR, which the emulator ignores) puts back of the
// modes followed here, for the emulator: insert and origin off, autowrap on,
// every character set ASCII and G0 in use, the normal pen, and the margins the
// whole screen, the cursor kept where it is.
constexpr char SOFT_RESET[] = "\x1B[4l\x1B[?6l\x1B[?7h\x1B(B\x1B)B\x1B*B\x1B+B\x0F\x1B[0m\x1B" "7\x1B[r\x1B" "8";

// Combining marks and format characters (Unicode's Mn, Mc, Me and Cf, and the
// Hangul vowels and finals that join a syllable): every code point the
// emulator may join to the character before it is among them.
struct Range {
    uint32_t first, last;
};
constexpr Range MARKS[] = {
    {0xAD, 0xAD}, {0x300, 0x36F}, {0x483, 0x489}, {0x591, 0x5BD}, {0x5BF, 0x5BF}, {0x5C1, 0x5C2},
    {0x5C4, 0x5C5}, {0x5C7, 0x5C7}, {0x600, 0x605}, {0x610, 0x61A}, {0x61C, 0x61C}, {0x64B, 0x65F},
    {0x670, 0x670}, {0x6D6, 0x6E4}, {0x6E7, 0x6E8}, {0x6EA, 0x6ED}, {0x70F, 0x70F}, {0x711, 0x711},
    {0x730, 0x74A}, {0x7A6, 0x7B0}, {0x7EB, 0x7F3}, {0x7FD, 0x7FD}, {0x816, 0x819}, {0x81B, 0x823},
    {0x825, 0x827}, {0x829, 0x82D}, {0x859, 0x85B}, {0x890, 0x891}, {0x898, 0x89F}, {0x8CA, 0x903},
    {0x93A, 0x93C}, {0x93E, 0x94F}, {0x951, 0x957}, {0x962, 0x963}, {0x981, 0x983}, {0x9BC, 0x9BC},
    {0x9BE, 0x9C4}, {0x9C7, 0x9C8}, {0x9CB, 0x9CD}, {0x9D7, 0x9D7}, {0x9E2, 0x9E3}, {0x9FE, 0x9FE},
    {0xA01, 0xA03}, {0xA3C, 0xA3C}, {0xA3E, 0xA42}, {0xA47, 0xA48}, {0xA4B, 0xA4D}, {0xA51, 0xA51},
    {0xA70, 0xA71}, {0xA75, 0xA75}, {0xA81, 0xA83}, {0xABC, 0xABC}, {0xABE, 0xAC5}, {0xAC7, 0xAC9},
    {0xACB, 0xACD}, {0xAE2, 0xAE3}, {0xAFA, 0xAFF}, {0xB01, 0xB03}, {0xB3C, 0xB3C}, {0xB3E, 0xB44},
    {0xB47, 0xB48}, {0xB4B, 0xB4D}, {0xB55, 0xB57}, {0xB62, 0xB63}, {0xB82, 0xB82}, {0xBBE, 0xBC2},
    {0xBC6, 0xBC8}, {0xBCA, 0xBCD}, {0xBD7, 0xBD7}, {0xC00, 0xC04}, {0xC3C, 0xC3C}, {0xC3E, 0xC44},
    {0xC46, 0xC48}, {0xC4A, 0xC4D}, {0xC55, 0xC56}, {0xC62, 0xC63}, {0xC81, 0xC83}, {0xCBC, 0xCBC},
    {0xCBE, 0xCC4}, {0xCC6, 0xCC8}, {0xCCA, 0xCCD}, {0xCD5, 0xCD6}, {0xCE2, 0xCE3}, {0xD00, 0xD03},
    {0xD3B, 0xD3C}, {0xD3E, 0xD44}, {0xD46, 0xD48}, {0xD4A, 0xD4D}, {0xD57, 0xD57}, {0xD62, 0xD63},
    {0xD81, 0xD83}, {0xDCA, 0xDCA}, {0xDCF, 0xDD4}, {0xDD6, 0xDD6}, {0xDD8, 0xDDF}, {0xDF2, 0xDF3},
    {0xE31, 0xE31}, {0xE34, 0xE3A}, {0xE47, 0xE4E}, {0xEB1, 0xEB1}, {0xEB4, 0xEBC}, {0xEC8, 0xECD},
    {0xF18, 0xF19}, {0xF35, 0xF35}, {0xF37, 0xF37}, {0xF39, 0xF39}, {0xF3E, 0xF3F}, {0xF71, 0xF84},
    {0xF86, 0xF87}, {0xF8D, 0xF97}, {0xF99, 0xFBC}, {0xFC6, 0xFC6}, {0x102B, 0x103E},
    {0x1056, 0x1059}, {0x105E, 0x1060}, {0x1062, 0x1064}, {0x1067, 0x106D}, {0x1071, 0x1074},
    {0x1082, 0x108D}, {0x108F, 0x108F}, {0x109A, 0x109D}, {0x1160, 0x11FF}, {0x135D, 0x135F},
    {0x1712, 0x1715}, {0x1732, 0x1734}, {0x1752, 0x1753}, {0x1772, 0x1773}, {0x17B4, 0x17D3},
    {0x17DD, 0x17DD}, {0x180B, 0x180F}, {0x1885, 0x1886}, {0x18A9, 0x18A9}, {0x1920, 0x192B},
    {0x1930, 0x193B}, {0x1A17, 0x1A1B}, {0x1A55, 0x1A5E}, {0x1A60, 0x1A7C}, {0x1A7F, 0x1A7F},
    {0x1AB0, 0x1ACE}, {0x1B00, 0x1B04}, {0x1B34, 0x1B44}, {0x1B6B, 0x1B73}, {0x1B80, 0x1B82},
    {0x1BA1, 0x1BAD}, {0x1BE6, 0x1BF3}, {0x1C24, 0x1C37}, {0x1CD0, 0x1CD2}, {0x1CD4, 0x1CE8},
    {0x1CED, 0x1CED}, {0x1CF4, 0x1CF4}, {0x1CF7, 0x1CF9}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x202A, 0x202E}, {0x2060, 0x2064}, {0x2066, 0x206F}, {0x20D0, 0x20F0}, {0x2CEF, 0x2CF1},
    {0x2D7F, 0x2D7F}, {0x2DE0, 0x2DFF}, {0x302A, 0x302F}, {0x3099, 0x309A}, {0xA66F, 0xA672},
    {0xA674, 0xA67D}, {0xA69E, 0xA69F}, {0xA6F0, 0xA6F1}, {0xA802, 0xA802}, {0xA806, 0xA806},
    {0xA80B, 0xA80B}, {0xA823, 0xA827}, {0xA82C, 0xA82C}, {0xA880, 0xA881}, {0xA8B4, 0xA8C5},
    {0xA8E0, 0xA8F1}, {0xA8FF, 0xA8FF}, {0xA926, 0xA92D}, {0xA947, 0xA953}, {0xA980, 0xA983},
    {0xA9B3, 0xA9C0}, {0xA9E5, 0xA9E5}, {0xAA29, 0xAA36}, {0xAA43, 0xAA43}, {0xAA4C, 0xAA4D},
    {0xAA7B, 0xAA7D}, {0xAAB0, 0xAAB0}, {0xAAB2, 0xAAB4}, {0xAAB7, 0xAAB8}, {0xAABE, 0xAABF},
    {0xAAC1, 0xAAC1}, {0xAAEB, 0xAAEF}, {0xAAF5, 0xAAF6}, {0xABE3, 0xABEA}, {0xABEC, 0xABED},
    {0xFB1E, 0xFB1E}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB},
    {0x101FD, 0x101FD}, {0x102E0, 0x102E0}, {0x10376, 0x1037A}, {0x10A01, 0x10A03},
    {0x10A05, 0x10A06}, {0x10A0C, 0x10A0F}, {0x10A38, 0x10A3A}, {0x10A3F, 0x10A3F},
    {0x10AE5, 0x10AE6}, {0x10D24, 0x10D27}, {0x10EAB, 0x10EAC}, {0x10F46, 0x10F50},
    {0x10F82, 0x10F85}, {0x11000, 0x11002}, {0x11038, 0x11046}, {0x11070, 0x11070},
    {0x11073, 0x11074}, {0x1107F, 0x11082}, {0x110B0, 0x110BA}, {0x110BD, 0x110BD},
    {0x110C2, 0x110C2}, {0x110CD, 0x110CD}, {0x11100, 0x11102}, {0x11127, 0x11134},
    {0x11145, 0x11146}, {0x11173, 0x11173}, {0x11180, 0x11182}, {0x111B3, 0x111C0},
    {0x111C9, 0x111CC}, {0x111CE, 0x111CF}, {0x1122C, 0x11237}, {0x1123E, 0x1123E},
    {0x112DF, 0x112EA}, {0x11300, 0x11303}, {0x1133B, 0x1133C}, {0x1133E, 0x11344},
    {0x11347, 0x11348}, {0x1134B, 0x1134D}, {0x11357, 0x11357}, {0x11362, 0x11363},
    {0x11366, 0x1136C}, {0x11370, 0x11374}, {0x11435, 0x11446}, {0x1145E, 0x1145E},
    {0x114B0, 0x114C3}, {0x115AF, 0x115B5}, {0x115B8, 0x115C0}, {0x115DC, 0x115DD},
    {0x11630, 0x11640}, {0x116AB, 0x116B7}, {0x1171D, 0x1172B}, {0x1182C, 0x1183A},
    {0x11930, 0x11935}, {0x11937, 0x11938}, {0x1193B, 0x1193E}, {0x11940, 0x11940},
    {0x11942, 0x11943}, {0x119D1, 0x119D7}, {0x119DA, 0x119E0}, {0x119E4, 0x119E4},
    {0x11A01, 0x11A0A}, {0x11A33, 0x11A39}, {0x11A3B, 0x11A3E}, {0x11A47, 0x11A47},
    {0x11A51, 0x11A5B}, {0x11A8A, 0x11A99}, {0x11C2F, 0x11C36}, {0x11C38, 0x11C3F},
    {0x11C92, 0x11CA7}, {0x11CA9, 0x11CB6}, {0x11D31, 0x11D36}, {0x11D3A, 0x11D3A},
    {0x11D3C, 0x11D3D}, {0x11D3F, 0x11D45}, {0x11D47, 0x11D47}, {0x11D8A, 0x11D8E},
    {0x11D90, 0x11D91}, {0x11D93, 0x11D97}, {0x11EF3, 0x11EF6}, {0x13430, 0x13438},
    {0x16AF0, 0x16AF4}, {0x16B30, 0x16B36}, {0x16F4F, 0x16F4F}, {0x16F51, 0x16F87},
    {0x16F8F, 0x16F92}, {0x16FE4, 0x16FE4}, {0x16FF0, 0x16FF1}, {0x1BC9D, 0x1BC9E},
    {0x1BCA0, 0x1BCA3}, {0x1CF00, 0x1CF2D}, {0x1CF30, 0x1CF46}, {0x1D165, 0x1D169},
    {0x1D16D, 0x1D182}, {0x1D185, 0x1D18B}, {0x1D1AA, 0x1D1AD}, {0x1D242, 0x1D244},
    {0x1DA00, 0x1DA36}, {0x1DA3B, 0x1DA6C}, {0x1DA75, 0x1DA75}, {0x1DA84, 0x1DA84},
    {0x1DA9B, 0x1DA9F}, {0x1DAA1, 0x1DAAF}, {0x1E000, 0x1E006}, {0x1E008, 0x1E018},
    {0x1E01B, 0x1E021}, {0x1E023, 0x1E024}, {0x1E026, 0x1E02A}, {0x1E130, 0x1E136},
    {0x1E2AE, 0x1E2AE}, {0x1E2EC, 0x1E2EF}, {0x1E8D0, 0x1E8D6}, {0x1E944, 0x1E94A},
    {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
};

bool is_mark(uint32_t code) {
    size_t low = 0, high = sizeof MARKS / sizeof MARKS[0];
    while (low < high) {
        size_t middle = (low + high) / 2;
        if (code < MARKS[middle].first) high = middle;
        else if (code > MARKS[middle].last) low = middle + 1;
        else return true;
    }
    return false;
}

// The code point of a whole UTF-8 character as the emulator decodes it
// (without its checks for overlong and surrogate forms, which give U+FFFD).
uint32_t code_point(const char* bytes, int length) {
    static constexpr uint8_t LEAD_BITS[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    uint32_t code = uint8_t(bytes[0]) & LEAD_BITS[length];
    for (int i = 1; i < length; ++i) code = code << 6 | (uint8_t(bytes[i]) & 0x3F);
    return code;
}

int utf8_length(uint8_t lead) {
    return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : 6;
}

}  // namespace

size_t text_end(const char* bytes, size_t at, size_t length, bool eight_bit) {
    constexpr uint64_t ONES = 0x0101010101010101ULL, HIGH = 0x8080808080808080ULL;
    auto has_zero = [](uint64_t word) { return (word - ONES) & ~word & HIGH; };
    for (; at + 8 <= length; at += 8) {
        uint64_t word;
        memcpy(&word, bytes + at, 8);
        // Bytes below 20h, 7Fh, and (unless allowed) those with the high bit.
        uint64_t low = (word - 0x20 * ONES) & ~word & HIGH;
        uint64_t found = low | has_zero(word ^ (0x7F * ONES)) | (eight_bit ? 0 : word & HIGH);
        if (found) break;
    }
    for (; at < length; ++at) {
        uint8_t c = uint8_t(bytes[at]);
        if (c < 0x20 || c == 0x7F || (!eight_bit && c >= 0x80)) return at;
    }
    return length;
}

size_t EmulatorGuard::filter(const char* bytes, size_t length, std::string& out,
                             bool stop_between, std::vector<TextRun>* runs) {
    for (size_t i = 0; i < length; ++i) {
        if (stop_between && between_characters()) return i;
        if (state_ == State::TEXT && held_length_ == 0) {
            // The commonest case, a run of plain ASCII text, goes as it is.
            size_t end = text_end(bytes, i, length, false);
            if (end > i) {
                if (runs && !eight_bit_text_ && modes_.plain_ascii() && !modes_.insert && !modes_.origin)
                    runs->push_back({out.size(), end - i});
                out.append(bytes + i, end - i);
                printed(bytes + end - 1, 1);
                i = end - 1;
                continue;
            }
        }
        take(uint8_t(bytes[i]), out);
    }
    return length;
}

void EmulatorGuard::abandon(std::string& out) {
    held_length_ = 0;   // a character begun is dropped
    switch (state_) {
    case State::TEXT: return;
    // After an escape in a string, the string's end or another escape.
    case State::ESCAPE:
    case State::STRING_ESCAPE: state_ = State::ESCAPE_DROPPED; break;
    case State::STRING: drop_string(); break;
    default: state_ = State::CSI_DROPPED; break;
    }
    out += CANCEL;
}

// The string goes on to its end, all of it held back and none of it passed.
void EmulatorGuard::drop_string() {
    state_ = State::STRING;
    control_string_ = true;
    request_length_ = int(sizeof request_) + 1;
}

void EmulatorGuard::take(uint8_t c, std::string& out) {
    if (c < 0x20 || c == 0x7F) eight_bit_text_ = false;   // the end of a run of text
    // Bytes the emulator looks at before its state, in every state.
    if (c == 0x00 || c == 0x7F) {   // ignored
        out += char(c);
        return;
    }
    if (c == 0x18 || c == 0x1A) {   // CAN, SUB: the sequence is abandoned
        out += char(c);
        state_ = State::TEXT;
        after_character_ = false;
        return;
    }
    if (c == 0x1B) {
        out += char(c);
        if (state_ == State::TEXT) character_before_ = after_character_;
        after_character_ = false;
        intermediates_ = 0;
        state_ = state_ == State::STRING ? State::STRING_ESCAPE : State::ESCAPE;
        return;
    }
    if (c == 0x07 && state_ == State::STRING) {   // BEL ends a string
        if (!control_string_) out += char(c);
        end_string(out);
        return;
    }
    if (c < 0x20) {   // a control, done at once in any state
        out += char(c);
        after_character_ = false;
        if (c == 0x0E || c == 0x0F) modes_.shift = c == 0x0E;
        return;
    }
    switch (state_) {
    case State::TEXT: text(c, out); return;
    case State::STRING:
        if (!control_string_) out += char(c);
        else if (request_length_ < int(sizeof request_)) request_[request_length_++] = char(c);
        else request_length_ = int(sizeof request_) + 1;
        return;
    case State::STRING_ESCAPE:
        if (c == 0x5C) {   // the string's end
            out += char(c);
            end_string(out);
            return;
        }
        state_ = State::ESCAPE;
        escape(c, out);
        return;
    case State::ESCAPE: escape(c, out); return;
    case State::ESCAPE_DROPPED:
        if (c == '[') {
            state_ = State::CSI_DROPPED;
            intermediates_ = 0;
        } else if (c == ']' || c == 'P') {
            drop_string();
        } else if (c >= 0x30 && c <= 0x7E) {
            state_ = State::TEXT;
        }
        return;
    default: sequence(c, out); return;
    }
}

void EmulatorGuard::escape(uint8_t c, std::string& out) {
    control_string_ = c == 'P';
    if (control_string_) {   // held: the escape before it is cancelled
        out += CANCEL;
        request_length_ = 0;
        state_ = State::STRING;
        return;
    }
    out += char(c);
    if (c == ']') {   // an operating system string
        state_ = State::STRING;
    } else if (c == '[') {
        state_ = State::CSI_LEADER;
        leader_ = false;
        intermediates_ = separators_ = parameter_count_ = 0;
        parameter_ = first_parameter_ = -1;
    } else if (c >= 0x20 && c <= 0x2F) {
        if (intermediates_++ == 0) first_intermediate_ = char(c);
    } else if (c >= 0x30 && c <= 0x7E) {
        state_ = State::TEXT;
        if (c == '8' && intermediates_ == 0) out += KEEP_CURSOR_ON_SCREEN;
        if (c == 'c' && intermediates_ == 0) modes_ = Modes{};   // a full reset
        if (intermediates_ == 0 && (c == 'n' || c == 'o')) modes_.shift = c == 'n' ? 2 : 3;
        if (intermediates_ == 1 && first_intermediate_ == '#' && (c == '3' || c == '4' || c == '6'))
            modes_.double_lines = true;
        if (intermediates_ == 1 && first_intermediate_ >= '(' && first_intermediate_ <= '+')
            modes_.sets[first_intermediate_ - '('] = char(c);
    }
    // Any other byte the emulator skips, still inside the escape.
}

// The status requests the emulator answers: the pen, the margins, the
// cursor's shape and the character protection.
void EmulatorGuard::end_string(std::string& out) {
    state_ = State::TEXT;
    if (!control_string_) return;
    control_string_ = false;
    static constexpr const char* ANSWERED[] = {"$qm", "$qr", "$qs", "$q q", "$q\"q"};
    std::string request(request_, size_t(request_length_ <= int(sizeof request_) ? request_length_ : 0));
    for (const char* answered : ANSWERED)
        if (request == answered) out += "\x1BP" + request + "\x1B\\";
}

void EmulatorGuard::end_parameter(std::string& out) {
    if (parameter_ >= 0) {
        char digits[24];
        snprintf(digits, sizeof digits, "%ld", parameter_);
        out += digits;
    }
    if (separators_ == 0) first_parameter_ = parameter_;
    if (parameter_count_ <= MOST_SEPARATORS) parameters_[parameter_count_++] = parameter_;
    parameter_ = -1;
}

void EmulatorGuard::sequence(uint8_t c, std::string& out) {
    switch (state_) {
    case State::CSI_DROPPED:
        // Swallowed up to where the emulator would have ended the sequence.
        if (c >= 0x20 && c <= 0x2F) {
            ++intermediates_;
            return;
        }
        if (intermediates_ == 0 && ((c >= '0' && c <= '9') || c == ':' || c == ';')) return;
        state_ = State::TEXT;
        return;
    case State::CSI_LEADER:
        if (c >= 0x3C && c <= 0x3F) {
            leader_ = true;
            out += char(c);
            return;
        }
        state_ = State::CSI_PARAMETERS;
        [[fallthrough]];
    case State::CSI_PARAMETERS:
        if (c >= '0' && c <= '9') {
            // The digits are written when the parameter ends, at most 65535.
            long value = (parameter_ < 0 ? 0 : parameter_) * 10 + (c - '0');
            parameter_ = value > MOST_PARAMETER ? MOST_PARAMETER : value;
            return;
        }
        if (c == ':' || c == ';') {
            end_parameter(out);
            if (++separators_ > MOST_SEPARATORS) {
                out += CANCEL;
                state_ = State::CSI_DROPPED;
                return;
            }
            out += char(c);
            return;
        }
        end_parameter(out);
        state_ = State::CSI_INTERMEDIATE;
        [[fallthrough]];
    default:
        if (c >= 0x20 && c <= 0x2F) {
            if (intermediates_++ == 0) first_intermediate_ = char(c);
            out += char(c);
            return;
        }
        state_ = State::TEXT;
        if (c == 'b' && !leader_ && intermediates_ == 0) repeat(out);
        else out += char(c);   // a final byte, or one that ends it as invalid
        if (c >= 0x40 && c <= 0x7E) follow_modes(c, out);
        return;
    }
}

// The modes a control sequence sets: insert, origin, autowrap, the scrolling
// margins, and the soft reset that puts them back.
void EmulatorGuard::follow_modes(uint8_t final_byte, std::string& out) {
    auto parameter = [&](int i, long otherwise) {
        return i < parameter_count_ && parameters_[i] >= 0 ? parameters_[i] : otherwise;
    };
    if (intermediates_ == 1 && first_intermediate_ == '!' && final_byte == 'p' && !leader_) {
        // The lines keep their widths; the left and right margins may stay.
        Modes kept = modes_;
        modes_ = Modes{};
        modes_.double_lines = kept.double_lines;
        modes_.column_margins_set = kept.column_margins_set;
        out += SOFT_RESET;
        return;
    }
    if (intermediates_ != 0) return;
    if (final_byte == 'h' || final_byte == 'l') {
        bool on = final_byte == 'h';
        for (int i = 0; i < parameter_count_; ++i) {
            long mode = parameters_[i];
            if (!leader_ && mode == 4) modes_.insert = on;
            if (leader_ && mode == 6) modes_.origin = on;
            if (leader_ && mode == 7) modes_.autowrap = on;
        }
    } else if (!leader_ && final_byte == 'r') {
        modes_.top_margin = int(parameter(0, 1) > 0 ? parameter(0, 1) - 1 : 0);
        modes_.row_margins_set = parameter_count_ > 0 && (parameters_[0] > 1 || parameter(1, -1) >= 0);
    } else if (!leader_ && final_byte == 's') {
        modes_.left_margin = int(parameter(0, 1) > 0 ? parameter(0, 1) - 1 : 0);
        if (parameter_count_ > 0 && (parameters_[0] > 1 || parameter(1, -1) >= 0)) modes_.column_margins_set = true;
    }
}

// The emulator is left without the sequence; the character goes to it as if
// printed that many times more.
void EmulatorGuard::repeat(std::string& out) {
    out += CANCEL;
    eight_bit_text_ = false;
    if (!character_before_ || last_length_ == 0) return;
    long count = first_parameter_ <= 0 ? 1 : first_parameter_;
    if (count > columns_) count = columns_;
    for (long i = 0; i < count; ++i) out.append(last_, size_t(last_length_));
    if (uint8_t(last_[0]) >= 0x80) eight_bit_text_ = true;
    after_character_ = true;
    marks_ = 0;
}

void EmulatorGuard::printed(const char* bytes, int length) {
    if (uint8_t(bytes[0]) >= 0x80) eight_bit_text_ = true;
    for (int i = 0; i < length; ++i) last_[i] = bytes[i];
    last_length_ = length;
    after_character_ = true;
    marks_ = 0;
}

// A character cut short by the next byte shows as the replacement
// character. The emulator is given that, never the part: its decoder would
// take the part and the next byte for two characters where it made room for
// one (and write past that room).
void EmulatorGuard::release_held(std::string& out) {
    if (held_length_ == 0) return;
    out += REPLACEMENT;
    held_length_ = 0;
    printed(REPLACEMENT, 3);
}

void EmulatorGuard::text(uint8_t c, std::string& out) {
    if (c < 0x80) {
        release_held(out);
        out += char(c);
        char character = char(c);
        printed(&character, 1);
    } else if (c >= 0xC0 && c <= 0xFD) {
        release_held(out);
        held_[0] = char(c);
        held_length_ = 1;
        held_expected_ = utf8_length(c);
    } else if (c < 0xC0 && held_length_ > 0) {
        held_[held_length_++] = char(c);
        if (held_length_ == held_expected_) character_done(out);
    } else {   // a stray continuation byte, FEh or FFh (after which the
               // emulator's decoder would still wait for the rest of a character)
        release_held(out);
        out += REPLACEMENT;
        printed(REPLACEMENT, 3);
    }
}

void EmulatorGuard::character_done(std::string& out) {
    int length = held_length_;
    held_length_ = 0;
    uint32_t code = code_point(held_, length);
    if (length == 2 && code >= 0x80 && code < 0xA0) {
        out += REPLACEMENT;
        printed(REPLACEMENT, 3);
        return;
    }
    if (is_mark(code)) {
        // Joined to the character before; a repeat repeats that one alone.
        if (++marks_ <= MOST_MARKS) out.append(held_, size_t(length));
        after_character_ = eight_bit_text_ = true;
        return;
    }
    out.append(held_, size_t(length));
    printed(held_, length);
}

}  // namespace terminal
