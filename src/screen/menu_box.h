// The boxed menu that every dialog of the program is: sizes a framed box from
// its texts, places it, saves the screen under it, draws it, takes the user's
// answer and puts the screen back.
#pragma once
#include <stdint.h>

constexpr int BOX_INPUT = 0;       // count: one input field (prompt_field)
constexpr int BOX_MARKER = -1;     // count: a 3 x 3 box that waits for Return or Esc
constexpr int BOX_CENTRE = -1;     // left or top: centre in that direction
constexpr int BOX_PERSIST = 99;    // frame: framed, and left on screen afterwards
constexpr int BOX_FRAMED = 1;
constexpr int BOX_UNFRAMED = 0;

constexpr int PICK_CANCEL = -1;
constexpr int PICK_ERROR = -2;
constexpr int PICK_HELP = 99;

int menu_box(const char* title, const char* const* items, const char* const* values,
             const char* keys, int count, int left, int top, int frame);

// The corners of a box on the screen, frame included.
struct BoxEdges {
    int left, top, right, bottom;
};
// Places a box of an inner width and a number of rows as menu_box does
// (BOX_CENTRE centres it) and checks its position, the video mode and the
// fit with menu_box's messages. False when it cannot be placed.
bool place_box(int width, int rows, int left, int top, bool marker, BoxEdges& box);
// Title on the top border, the items with their bracketed values, the
// footer on the bottom border, for a box of that width at (left, top).
void draw_box_contents(const char* title, int width, const char* const* items,
                       const char* const* values, int rows, int left, int top);
