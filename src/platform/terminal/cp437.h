// Code page 437, the PC's character set, as Unicode: every one of the 256
// codes has a printable glyph, so no byte of screen memory can ever reach the
// terminal as a control code.
#pragma once
#include <stdint.h>

#include <string>

namespace terminal {

// The glyph of a code. Codes 0 and 32 show as a space, code 255 as a no-break
// space (blank as well, but told apart from a space when the screen is read back).
char32_t cp437_to_unicode(uint8_t code);
// The code whose glyph is this character, or -1 when there is none.
int unicode_to_cp437(char32_t character);
// The glyph of a code as UTF-8.
std::string cp437_utf8(uint8_t code);
// UTF-8 of any character.
std::string utf8_of(char32_t character);
// Code page 437 text as UTF-8; the codes below 80h are kept as they are
// (controls included), for text that leaves the screen: standard output,
// the printer, a command line.
std::string cp437_text_to_utf8(const std::string& text);

// A code as a terminal whose character set is not UTF-8 shows it: the line
// characters and shades as the letter of the VT100 alternate character set
// that terminfo's acsc maps ('q' for a horizontal line, double lines as
// single ones), 0 for the others; and for every code the nearest ASCII
// character (the line characters' for a terminal without them: - | + #).
struct AsciiGlyph {
    char line;
    char ascii;
};
AsciiGlyph cp437_ascii(uint8_t code);
// Whether the locale's character set (LC_CTYPE, after setlocale) is UTF-8.
bool locale_is_utf8();

}  // namespace terminal
