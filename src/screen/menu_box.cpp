/*
 * Shows framed boxes over the screen and takes the answer. list_box_at and prompt_box go through
 * open_box, which works out the width, has place_box check the position, saves the cells
 * underneath and draws; then select_item or edit_line reads the keys, and close_box puts the cells
 * back unless the style lets the box stay. marker_box takes the same steps without the title,
 * items and footer. Placing comes before saving and drawing, so a box that is refused has nothing
 * to restore.
 */
#include "screen/menu_box.h"

#include "model/model.h"
#include "model/text.h"
#include "platform/bios_keys.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace {

// Added to a foreground colour, it sets the top bit of the text attribute.
constexpr uint8_t BLINK = 128;

void draw_centred(int left, int row, int width, const char* text, uint8_t foreground) {
    put_text(left + 1 + (width - int(text_length(text))) / 2, row, text, foreground, RED);
}

void draw_footer(int left, int bottom, int width, const BoxStyle& style) {
    if (width <= int(text_length(PRODUCT_TITLE)) + 4) return;
    draw_centred(left, bottom, width, style.footer, style.footer_blinks ? WHITE + BLINK : WHITE);
}

void draw_item(int left, int top, const char* item, int index, uint8_t foreground,
               uint8_t background) {
    put_text(left + 2, top + 1 + index, item, foreground, background);
}

}  // namespace

BoxStyle screen_style() {
    bool blinks = run_state.run_mode == RUN_CONFIGURE && run_state.screen_tag_blinks;
    return {run_state.box_colours, run_state.screen_tag, blinks, false};
}

void draw_box_contents(const char* title, int width, const char* const* items,
                       const char* const* values, int rows, int left, int top,
                       const BoxStyle& style) {
    // Title and footer are written over the border, so the frame must be drawn before this.
    draw_centred(left, top, width, title, WHITE);
    uint8_t background = style.colours.background;
    for (int i = 0; i < rows; ++i) {
        draw_item(left, top, items[i], i, style.colours.foreground, background);
        if (values[i][0] != 0) {
            // One blank separates item and bracket. With left 10, an item of 8 characters fills
            // columns 12 to 19, "[" stands at 21, a value of 3 at 22 to 24 and "]" at 25.
            int column = left + 3 + text_length(items[i]);
            int row = top + 1 + i;
            put_text(column, row, "[", WHITE, background);
            put_text(column + 1, row, values[i], WHITE, background);
            put_text(column + 1 + text_length(values[i]), row, "]", WHITE, background);
        }
    }
    draw_footer(left, top + rows + 1, width, style);
}

namespace {

Pick select_item(int left, int top, int count, const char* const* items, const char* keys,
                 const BoxColours& colours) {
    // count must be at least 1, since this item is read before any key is.
    int highlighted = count - 1;   // the first pass acts as End: the last item is highlighted
    for (;;) {
        const char* item = items[highlighted];
        draw_item(left, top, item, highlighted, BLACK, colours.highlight);
        set_cursor(left + 1, top + 1 + highlighted);
        uint16_t key = read_key();
        // The highlight is taken off before the key is acted on, so a box that stays on the screen
        // keeps no highlighted item.
        draw_item(left, top, item, highlighted, colours.foreground, colours.background);
        char character = char(key_char(key));
        if (character != 0) {
            // The typed letter is lowered but keys is not, so keys must be in lower case, with its
            // letters in item order and no more of them than items. A match picks at once, without
            // Return.
            int letter = text_find_char(keys, lower_char(character));
            if (letter >= 0) return {PICKED_ITEM, letter, items[letter]};
            if (character == key_char(KEY_ENTER)) return {PICKED_ITEM, highlighted, item};
            if (character == key_char(KEY_ESC)) return {PICKED_ESCAPE, highlighted, item};
            if (character == ' ') ++highlighted;
        } else {
            switch (key_scan(key)) {
            case SCAN_HOME: highlighted = 0; break;
            case SCAN_UP: highlighted -= 1; break;
            case SCAN_PGUP: highlighted -= 2; break;
            case SCAN_LEFT: return {PICKED_HELP, highlighted, item};
            case SCAN_RIGHT: return {PICKED_ITEM, count - 1, items[count - 1]};
            case SCAN_END: highlighted = count - 1; break;
            case SCAN_DOWN: highlighted += 1; break;
            case SCAN_PGDN: highlighted += 2; break;
            default: break;
            }
        }
        // A step past either end lands on the opposite end, whatever its size: of 5 items, Page
        // Down from index 3 or 4 goes to 0, and Page Up from 0 or 1 goes to 4.
        if (highlighted >= count) highlighted = 0;
        if (highlighted < 0) highlighted = count - 1;
    }
}

void wait_for_return_or_escape() {
    for (;;) {
        uint8_t character = key_char(read_key());
        if (character == key_char(KEY_ENTER) || character == key_char(KEY_ESC)) return;
    }
}

// A box whose contents are drawn: its corners and its inner width.
struct OpenBox {
    BoxEdges edges;
    int width;
};

// The drawing core: sizes the box for its title, footer, items and values
// and (for a prompt) the field behind the first item, places it, saves the
// screen under it and draws it. False when it cannot be placed.
bool open_box(const char* title, const char* const* items, const char* const* values, int rows,
              int field_length, int left, int top, const BoxStyle& style, OpenBox& box) {
    int width = text_length(title) + 4;
    if (int(text_length(style.footer)) > width) width = text_length(style.footer) + 4;
    for (int i = 0; i < rows; ++i) {
        // The 5 covers the left border, the blank after it, the blank before the value and the two
        // brackets: 8 and 3 characters need 16, which puts the right border just after "]".
        int needed = text_length(items[i]) + text_length(values[i]) + 5;
        if (needed > width) width = needed;
    }
    if (field_length > 0 && int(text_length(items[0])) + field_length > width)
        width = text_length(items[0]) + field_length + 4;
    if (!place_box(width, rows, left, top, box.edges)) return false;
    box.width = width;
    open_frame(box.edges, style.colours);
    draw_box_contents(title, width, items, values, rows, box.edges.left, box.edges.top, style);
    return true;
}

void close_box(const BoxEdges& e, const BoxStyle& style) {
    // The same rectangle as open_frame saved; the two must change together.
    if (!style.stays) restore_rect(e.left, e.right + 1, e.top, e.bottom + 1);
}

}  // namespace

void open_frame(const BoxEdges& e, const BoxColours& colours) {
    save_rect(e.left, e.right + 1, e.top, e.bottom + 1, colours);
    draw_frame(e.left, e.top, e.right, e.bottom, colours);
}

bool place_box(int width, int rows, int left, int top, BoxEdges& box) {
    // Any negative value centres, not only BOX_CENTRE. In 80 columns a width of 24 gives left 28
    // and right 52. A box much too wide is still negative after this (width 90 gives -5) and fails
    // the range test; one slightly too wide fails the fit test below.
    if (left < 0) left = (SCREEN_COLUMNS - width) / 2;
    if (top < 0) top = (SCREEN_ROWS - 1 - rows) / 2;
    if (top >= SCREEN_ROWS || top < 0 || left >= SCREEN_COLUMNS || left < 0) {
        print_line("range error\n");
        return false;
    }
    if (!select_screen_for_mode(video_mode())) {
        print_line("video must be in 80 column txt mode\n");
        // Unlike the two other failures this ends the program, which is why the resident code
        // tests the mode before it calls the menus.
        end_program(1);
    }
    box = {left, top, left + width, top + rows + 1};
    if (box.bottom + 1 > SCREEN_ROWS || box.right + 1 > SCREEN_COLUMNS) {
        print_line("menu won't fit\n");
        return false;
    }
    return true;
}

Pick list_box_at(const char* title, const char* const* items, const char* const* values,
                 const char* keys, int count, const BoxStyle& style, int left, int top) {
    OpenBox box;
    if (!open_box(title, items, values, count, 0, left, top, style, box))
        return {NOT_SHOWN, 0, ""};
    Pick pick = select_item(box.edges.left, box.edges.top, count, items, keys, style.colours);
    close_box(box.edges, style);
    return pick;
}

Pick list_box(const char* title, const char* const* items, const char* const* values,
              const char* keys, int count, const BoxStyle& style) {
    return list_box_at(title, items, values, keys, count, style, BOX_CENTRE, BOX_CENTRE);
}

Pick list_box(const char* title, const char* const* items, const char* const* values,
              const char* keys, int count) {
    return list_box(title, items, values, keys, count, screen_style());
}

EditEnd prompt_box(const char* title, const EditField& field, const BoxStyle& style,
                   PromptText& answer) {
    static const char* const label[1] = {"Enter: "};
    PromptText initial;
    initial.set(field.initial_text);
    EditField edited = field;
    // The editor reads the initial text again when Up is pressed, so this copy must last for the
    // whole edit.
    edited.initial_text = initial;
    // A negative length would turn into a large one in the uint16_t conversion below: -1 would
    // become 65535.
    if (edited.max_length < 0) edited.max_length = 0;
    normal_cursor();
    OpenBox box;
    Line typed;
    typed.set(initial);
    // This is also the result when the box cannot be placed, so the caller sees the same as after
    // Return on an unchanged text.
    EditEnd end = EDIT_DONE;
    if (open_box(title, label, EMPTY_VALUES, 1, edited.max_length, BOX_CENTRE, BOX_CENTRE, style, box)) {
        // edit_line starts at the cursor, so it is put right behind the label: with left 10 and
        // the 7 characters of "Enter: ", at column 19.
        set_cursor(box.edges.left + 2 + text_length(label[0]), box.edges.top + 1);
        end = edit_line(edited, typed);
        close_box(box.edges, style);
    }
    hide_cursor();
    // The editor does not shorten an initial text that is too long: with max_length 3, "ABCDE" and
    // Return give "ABC" only through this cut.
    answer.set_part(typed, uint16_t(edited.max_length));
    return end;
}

void marker_box(int left, int top, const BoxStyle& style) {
    // A marker box is three cells wide: a title or footer would be drawn
    // outside the cells it saved, so it has neither.
    BoxEdges e;
    if (!place_box(2, 1, left, top, e)) return;
    open_frame(e, style.colours);
    put_cell(left + 1, top + 1, '\x02', style.colours.foreground, style.colours.background);
    wait_for_return_or_escape();
    close_box(e, style);
}
