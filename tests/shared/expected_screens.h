// The screens a user sees on the way through the start box and the two
// menus, as one table shared by the unit tests on the virtual PC, the
// end-to-end tests in a real terminal and the tests in DOSBox: the same keys
// must give the same cells everywhere.
#pragma once
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace expected {

struct Screen {
    const char* name;
    // BIOS key codes pressed from the start of the program to reach the screen:
    // it is what the screen shows when the program waits for the next key.
    std::vector<uint16_t> keys;
    int left, top;                  // the region checked
    std::vector<std::string> text;  // one picture row per screen row (legend below)
    // One letter per cell: f frame and items, h highlight, v bracketed value,
    // t title and footer; their attributes come from the menu's colours.
    std::vector<std::string> attributes;
    uint8_t frame, highlight, value;
};

// The walk: start box, first menu, second menu, first menu again, quit
// dialog, first menu after "Return to quillDeskKit".
const std::vector<Screen>& walk();
// The keys after the last screen of the walk that end the program (exit code 0).
std::vector<uint16_t> closing_keys();

// The picture legend: box-drawing glyphs, the face of code 2 and a middle dot
// for code 255, the blank of an empty box; every other glyph is ASCII.
std::vector<uint8_t> picture_row_to_cp437(const std::string& row);

// Reads the cell (character low byte, attribute high byte) at a column and row.
using CellReader = std::function<uint16_t(int column, int row)>;
// "" when the screen shows the expected region, else where and how it differs.
std::string compare(const Screen& screen, const CellReader& cell);

}  // namespace expected
