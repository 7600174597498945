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
