// The boxed menu that every dialog of the program is: sizes a framed box from
// its texts, places it, saves the screen under it, draws it, takes the user's
// answer and puts the screen back. Three kinds share one drawing core: the
// list of items, the prompt of one field and the marker box.
#pragma once
#include <stdint.h>

#include "model/model.h"
#include "screen/line_editor.h"

constexpr int BOX_CENTRE = -1;     // left or top: centre in that direction

// How a box looks: the colours of its items, the footer on its bottom border
// (shown when the box is wider than the product title and its margins), and
// whether it stays on the screen when it closes.
struct BoxStyle {
    BoxColours colours;
    const char* footer;
    bool footer_blinks;
    bool stays;
};
// The style of the screen in use: its colours, and its tag as the footer,
// blinking on a configure step in configure mode.
BoxStyle screen_style();

// What the user did in a list box.
enum PickKind : uint8_t {
    PICKED_ITEM,    // index is the item picked
    PICKED_ESCAPE,
    PICKED_HELP,    // the Left arrow: help on the item at index
    NOT_SHOWN,      // the box could not be placed (its message is out)
};
struct Pick {
    PickKind kind;
    int index;
    const char* item;   // the text of the item at index
    bool is_item(int i) const { return kind == PICKED_ITEM && index == i; }
    bool is_item_below(int count) const { return kind == PICKED_ITEM && index < count; }
};

// A list of count items, each with its bracketed value when that is not
// empty; keys holds the key letter of each item (the first match wins).
Pick list_box_at(const char* title, const char* const* items, const char* const* values,
                 const char* keys, int count, const BoxStyle& style, int left, int top);
// The same, centred; and centred in the style of the screen in use.
Pick list_box(const char* title, const char* const* items, const char* const* values,
              const char* keys, int count, const BoxStyle& style);
Pick list_box(const char* title, const char* const* items, const char* const* values,
              const char* keys, int count);
// A centred box of one field after the label "Enter: ", edited with the line
// editor (the cursor shown meanwhile); how the edit ended comes back. The
// field holds at most 51 characters, the initial text included; answer gets
// the text cut to the field's length, or the initial text when the box
// cannot be placed.
typedef Text<51> PromptText;
EditEnd prompt_box(const char* title, const EditField& field, const BoxStyle& style,
                   PromptText& answer);
// A box of three by three cells at (left, top), placed as a box of one row
// and an inner width of 2, that waits for Return or Esc.
void marker_box(int left, int top, const BoxStyle& style);

// The corners of a box on the screen, frame included.
struct BoxEdges {
    int left, top, right, bottom;
};
// Places a box of an inner width and a number of rows as list_box does
// (BOX_CENTRE centres it) and checks its position, the video mode and the
// fit with list_box's messages. False when it cannot be placed.
bool place_box(int width, int rows, int left, int top, BoxEdges& box);
// Saves the screen under a box and draws its frame.
void open_frame(const BoxEdges& box, const BoxColours& colours);
// Title on the top border, the items with their bracketed values, the
// footer on the bottom border, for a box of that width at (left, top).
void draw_box_contents(const char* title, int width, const char* const* items,
                       const char* const* values, int rows, int left, int top,
                       const BoxStyle& style);
