/*
 * Keeps the expected screens as pictures and checks them against cells the caller reads. A test
 * goes through walk(), brings the program to an entry's screen with its keys, and passes the entry
 * to compare() with its own way of reading a cell. There each picture row becomes character codes,
 * the letter at the same index becomes an attribute, and both are held against the cell read. Text
 * and attribute rows must therefore match in cells, not in bytes.
 */
#include "shared/expected_screens.h"

#include <stdio.h>

#include "platform/bios_keys.h"

namespace expected {

namespace {

constexpr uint16_t KEY_S = typed_key('s'), KEY_F = typed_key('f'), KEY_R = typed_key('r'),
                   KEY_Q = typed_key('q');

// The first menu of a default model: shown three times on the walk.
const std::vector<std::string> FIRST_MENU_TEXT = {
    "╔═══════Menu Name═══════╗",
    "║·<1> Opt-1·············║",
    "║·<2> Opt-2·············║",
    "║·<3> Opt-3·············║",
    "║·<4> Opt-4·············║",
    "║·<5> Opt-5·············║",
    "║·<6> Opt-6·············║",
    "║·<7> Opt-7·············║",
    "║·<8> Opt-8·············║",
    "║·<9> Opt-9·············║",
    "║·<c> (☻) Configure·····║",
    "║·<q> (☻) Quit··········║",
    "║·<u> (☻) Unload········║",
    "║·<s> (☻) Second Menu···║",
    "╚═══quillDeskKit v1.0═══╝",
};
// The highlight lies on the Second Menu row all three times, even after coming back from the other
// menu or the quit dialog. It covers columns 2 to 20, the 19 cells of the item's text, and leaves
// the padding in the frame colour.
const std::vector<std::string> FIRST_MENU_ATTRIBUTES = {
    "fffffffftttttttttffffffff",
    "fffffffffffffffffffffffff",
    "fffffffffffffffffffffffff",
    "fffffffffffffffffffffffff",
    "fffffffffffffffffffffffff",
    "fffffffffffffffffffffffff",
    "fffffffffffffffffffffffff",
    "fffffffffffffffffffffffff",
    "fffffffffffffffffffffffff",
    "fffffffffffffffffffffffff",
    "fffffffffffffffffffffffff",
    "fffffffffffffffffffffffff",
    "fffffffffffffffffffffffff",
    "ffhhhhhhhhhhhhhhhhhhhffff",
    "fffftttttttttttttttttffff",
};

// Must stay below the two first-menu tables: it copies them while it is built, and objects in one
// file are built in order of definition. Each entry's keys are those of the entry before plus one
// more, so a test can replay a whole list or press just the last key. The three closing numbers
// are the frame, highlight and value attributes; the second menu has its own set.
const std::vector<Screen> WALK = {
    {"start box",
     {},
     23, 11,
        {
            "╔════════quillDeskKit v1.0═══════╗",
            "║·Press Return (NON-TSR MODE) ···║",
            "╚════════quillDeskKit v1.0═══════╝",
        },
        {
            "ffffffffftttttttttttttttttffffffff",
            "ffhhhhhhhhhhhhhhhhhhhhhhhhhhhhffff",
            "ffffffffftttttttttttttttttffffffff",
        },
     0x1E, 0x30, 0x1F},
    {"first menu",
     {KEY_ENTER},
     28, 5,
     FIRST_MENU_TEXT,
     FIRST_MENU_ATTRIBUTES,
     0x1E, 0x30, 0x1F},
    {"second menu",
     {KEY_ENTER, KEY_S},
     28, 5,
        {
            "╔═══════Menu Name══════╗",
            "║·<1> Opt-1············║",
            "║·<2> Opt-2············║",
            "║·<3> Opt-3············║",
            "║·<4> Opt-4············║",
            "║·<5> Opt-5············║",
            "║·<6> Opt-6············║",
            "║·<7> Opt-7············║",
            "║·<8> Opt-8············║",
            "║·<9> Opt-9············║",
            "║·<c> (☻) Configure····║",
            "║·<u> (☻) Utilities····║",
            "║·<h> (☻) Hot Key·[F10]║",
            "║·<f> (☻) First Menu···║",
            "╚═══quillDeskKit v1.0══╝",
        },
        {
            "fffffffftttttttttfffffff",
            "ffffffffffffffffffffffff",
            "ffffffffffffffffffffffff",
            "ffffffffffffffffffffffff",
            "ffffffffffffffffffffffff",
            "ffffffffffffffffffffffff",
            "ffffffffffffffffffffffff",
            "ffffffffffffffffffffffff",
            "ffffffffffffffffffffffff",
            "ffffffffffffffffffffffff",
            "ffffffffffffffffffffffff",
            "ffffffffffffffffffffffff",
            "ffffffffffffffffffvvvvvf",
            "ffhhhhhhhhhhhhhhhhhhffff",
            "fffftttttttttttttttttfff",
        },
     0x31, 0x70, 0x3F},
    {"first menu again",
     {KEY_ENTER, KEY_S, KEY_F},
     28, 5,
     FIRST_MENU_TEXT,
     FIRST_MENU_ATTRIBUTES,
     0x1E, 0x30, 0x1F},
    {"quit dialog",
     {KEY_ENTER, KEY_S, KEY_F, KEY_ESC},
     24, 11,
        {
            "╔════Will quit quillDeskKit.═══╗",
            "║·<q> Quit·····················║",
            "║·<r> Return to quillDeskKit···║",
            "╚═══════quillDeskKit v1.0══════╝",
        },
        {
            "ffffftttttttttttttttttttttttffff",
            "ffffffffffffffffffffffffffffffff",
            "ffhhhhhhhhhhhhhhhhhhhhhhhhhhffff",
            "fffffffftttttttttttttttttfffffff",
        },
     0x1E, 0x30, 0x1F},
    {"first menu after return",
     {KEY_ENTER, KEY_S, KEY_F, KEY_ESC, KEY_R},
     28, 5,
     FIRST_MENU_TEXT,
     FIRST_MENU_ATTRIBUTES,
     0x1E, 0x30, 0x1F},
};

}  // namespace

// The table lives until the program exits, so callers may keep the reference.
const std::vector<Screen>& walk() { return WALK; }

// Esc brings up the quit dialog over the first menu, as in the walk, and q then picks Quit where
// the walk picked r.
std::vector<uint16_t> closing_keys() { return {KEY_ESC, KEY_Q}; }

std::vector<uint8_t> picture_row_to_cp437(const std::string& row) {
    struct Glyph {
        const char* utf8;
        uint8_t code;
    };
    // A picture may use a new non-ASCII glyph only once it is listed here; otherwise each of its
    // UTF-8 bytes would count as a cell and shift the rest of the row.
    static const Glyph GLYPHS[] = {
        {"\u2554", 201}, {"\u2557", 187}, {"\u255A", 200}, {"\u255D", 188},
        {"\u2550", 205}, {"\u2551", 186}, {"\u263B", 2}, {"\u00B7", 255},
    };
    std::vector<uint8_t> codes;
    for (size_t i = 0; i < row.size();) {
        bool matched = false;
        for (const Glyph& glyph : GLYPHS) {
            std::string utf8 = glyph.utf8;
            // The position is in bytes, and compare() stops at the end of the string, so a glyph
            // longer than what is left simply does not match. "╔═" is six bytes and gives the two
            // codes 201 and 205.
            if (row.compare(i, utf8.size(), utf8) == 0) {
                codes.push_back(glyph.code);
                i += utf8.size();
                matched = true;
                break;
            }
        }
        if (!matched) codes.push_back(uint8_t(row[i++]));
    }
    return codes;
}

static uint8_t attribute_for(const Screen& screen, char letter) {
    switch (letter) {
    case 'h': return screen.highlight;
    case 'v': return screen.value;
    // Titles and footers have one fixed attribute, the same in both menus although their other
    // colours differ.
    case 't': return 0x4F;
    default: return screen.frame;
    }
}

std::string compare(const Screen& screen, const CellReader& cell) {
    char message[160];
    for (size_t r = 0; r < screen.text.size(); ++r) {
        std::vector<uint8_t> codes = picture_row_to_cp437(screen.text[r]);
        for (size_t c = 0; c < codes.size(); ++c) {
            int column = screen.left + int(c), row = screen.top + int(r);
            uint16_t got = cell(column, row);
            // Indexed by cell, so the attribute row needs at least as many letters as the text row
            // has codes.
            uint8_t want_attribute = attribute_for(screen, screen.attributes[r][c]);
            // The top left corner of the first menu, at column 28 and row 5, must read 0x1EC9:
            // attribute 0x1E above character 201.
            if ((got & 0xFF) != codes[c] || (got >> 8) != want_attribute) {
                snprintf(message, sizeof message,
                         "%s: column %d row %d: expected character %u attribute %02X, "
                         "got character %u attribute %02X",
                         screen.name, column, row, codes[c], want_attribute, got & 0xFF,
                         got >> 8);
                // Only the first difference is told, going row by row from the top and left to
                // right.
                return message;
            }
        }
    }
    return "";
}

}  // namespace expected
