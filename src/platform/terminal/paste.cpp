#include "platform/terminal/paste.h"

#include <stdint.h>

#include "platform/bios_keys.h"
#include "platform/terminal/cp437.h"

namespace terminal {

namespace {


// The keys of UTF-8 text: each character with a code page 437 glyph, from
// space up, as the key that types it.
void type_text(std::string_view text, std::vector<Key>& keys) {
    for (size_t i = 0; i < text.size();) {
        uint8_t first = uint8_t(text[i]);
        size_t length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        char32_t c = length == 1 ? first : first & (0x7F >> length);
        bool whole = i + length <= text.size();
        for (size_t k = 1; k < length && whole; ++k) {
            uint8_t next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80) whole = false;
            c = c << 6 | (next & 0x3F);
        }
        if (!whole || (length == 1 && first >= 0x80)) {
            ++i;   // not UTF-8: the byte is dropped
            continue;
        }
        i += length;
        if (c < 0x20 || c == 0x7F) continue;
        int code = unicode_to_cp437(c);
        if (code < 0x20) continue;
        uint16_t key = c == ' ' ? KEY_SPACE : c < 0x80 ? typed_key(char(c)) : uint16_t(code);
        keys.push_back({key, 0});
    }
}

// How many bytes at the end of text may begin the end mark, or (while more
// bytes are coming) a UTF-8 character, that the next bytes complete.
size_t unfinished_tail(std::string_view text, bool complete) {
    size_t keep = 0;
    for (size_t n = 1; n < PASTE_END.size() && n <= text.size(); ++n)
        if (PASTE_END.substr(0, n) == text.substr(text.size() - n)) keep = n;
    for (size_t n = 1; n <= 3 && n <= text.size() && !complete; ++n) {
        uint8_t byte = uint8_t(text[text.size() - n]);
        if ((byte & 0xC0) == 0x80) continue;   // a continuation byte: look further back
        size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (length > n && n > keep) keep = n;
        break;
    }
    return keep;
}

}  // namespace

size_t PasteReader::take(std::string_view pending, bool complete, std::vector<Key>& keys) {
    size_t taken = 0;
    if (!active_) {
        if (pending.substr(0, PASTE_START.size()) != PASTE_START) return 0;
        active_ = true;
        taken = PASTE_START.size();
        pending.remove_prefix(taken);
    }
    size_t end = pending.find(PASTE_END);
    if (end != std::string_view::npos) {
        type_text(pending.substr(0, end), keys);
        active_ = false;
        return taken + end + PASTE_END.size();
    }
    size_t text = pending.size() - unfinished_tail(pending, complete);
    type_text(pending.substr(0, text), keys);
    return taken + text;
}

}  // namespace terminal
