#include "screen/menu_box.h"

#include "model/model.h"
#include "platform/bios_keys.h"
#include "platform/platform.h"
#include "screen/line_editor.h"
#include "screen/prompt.h"
#include "screen/screen.h"
#include "model/text.h"

namespace {

constexpr uint8_t WHITE = 15, RED = 4, BLACK = 0, BLINK = 128;

int decimal_value(const char* digits) {
    int value = 0;
    for (; *digits >= '0' && *digits <= '9'; ++digits) value = value * 10 + (*digits - '0');
    return value;
}

void draw_centred(int left, int row, int width, const char* text, uint8_t foreground) {
    put_text(left + 1 + (width - int(text_length(text))) / 2, row, text, foreground, RED);
}

void draw_footer(int left, int bottom, int width) {
    if (width <= int(text_length(PRODUCT_TITLE)) + 4) return;
    const char* tag = run_state.screen_tag;
    if (run_state.run_mode == RUN_CONFIGURE)
        draw_centred(left, bottom, width, tag, text_find(tag, "CON") >= 0 ? WHITE + BLINK : WHITE);
    else if (text_find(tag, "quil") >= 0)
        draw_centred(left, bottom, width, PRODUCT_TITLE, WHITE);
    else
        draw_centred(left, bottom, width, tag, WHITE);
}

void draw_item(int left, int top, const char* item, int index, uint8_t foreground,
               uint8_t background) {
    put_text(left + 2, top + 1 + index, item, foreground, background);
}

}  // namespace

void draw_box_contents(const char* title, int width, const char* const* items,
                       const char* const* values, int rows, int left, int top) {
    draw_centred(left, top, width, title, WHITE);
    for (int i = 0; i < rows; ++i) {
        draw_item(left, top, items[i], i, menu_colours.item_foreground,
                  menu_colours.item_background);
        if (values[i][0] != 0) {
            int column = left + 3 + text_length(items[i]);
            int row = top + 1 + i;
            uint8_t background = menu_colours.item_background;
            put_text(column, row, "[", WHITE, background);
            put_text(column + 1, row, values[i], WHITE, background);
            put_text(column + 1 + text_length(values[i]), row, "]", WHITE, background);
        }
    }
    draw_footer(left, top + rows + 1, width);
}

namespace {

int select_item(int left, int top, int count, const char* const* items, const char* keys) {
    int s = count - 1;   // the first pass acts as End: the last item is highlighted
    for (;;) {
        draw_item(left, top, items[s], s, BLACK, menu_colours.highlight_background);
        set_cursor(left + 1, top + 1 + s);
        uint16_t key = read_key();
        draw_item(left, top, items[s], s, menu_colours.item_foreground,
                  menu_colours.item_background);
        char character = char(key_char(key));
        if (character != 0) {
            int letter = text_find_char(keys, lower_char(character));
            if (letter >= 0) return letter;
            if (character == key_char(KEY_ENTER)) return s;
            if (character == key_char(KEY_ESC)) return PICK_CANCEL;
            if (character == ' ') ++s;
        } else {
            switch (key_scan(key)) {
            case SCAN_HOME: s = 0; break;
            case SCAN_UP: s -= 1; break;
            case SCAN_PGUP: s -= 2; break;
            case SCAN_LEFT:
                run_state.help_requested = 1;
                run_state.help_item_index = uint8_t(s);
                run_state.help_topic.set(items[s]);
                return PICK_HELP;
            case SCAN_RIGHT: return count - 1;
            case SCAN_END: s = count - 1; break;
            case SCAN_DOWN: s += 1; break;
            case SCAN_PGDN: s += 2; break;
            default: break;
            }
        }
        if (s >= count) s = 0;
        if (s < 0) s = count - 1;
    }
}

void wait_for_return_or_escape() {
    for (;;) {
        uint8_t character = key_char(read_key());
        if (character == key_char(KEY_ENTER) || character == key_char(KEY_ESC)) return;
    }
}

}  // namespace

bool place_box(int width, int rows, int left, int top, bool marker, BoxEdges& box) {
    if (left < 0) left = (SCREEN_COLUMNS - width) / 2;
    if (top < 0) top = (SCREEN_ROWS - 1 - rows) / 2;
    if (top >= SCREEN_ROWS || top < 0 || left >= SCREEN_COLUMNS || left < 0) {
        print_line("range error\n");
        return false;
    }
    if (!select_screen_for_mode(video_mode())) {
        print_line("video must be in 80 column txt mode\n");
        end_program(1);
    }
    box = {left, top, left + width, top + rows + 1};
    if (box.bottom + 1 > SCREEN_ROWS || (box.right + 1 > SCREEN_COLUMNS && !marker)) {
        print_line("menu won't fit\n");
        return false;
    }
    if (marker) {
        box.right = left + 2;
        box.bottom = top + 2;
    }
    return true;
}

int menu_box(const char* title, const char* const* items, const char* const* values,
             const char* keys, int count, int left, int top, int frame) {
    int rows = count == BOX_INPUT ? 1 : count;
    int width = text_length(title) + 4;
    if (int(run_state.screen_tag.length()) > width) width = run_state.screen_tag.length() + 4;
    for (int i = 0; i < rows; ++i) {
        int needed = text_length(items[i]) + text_length(values[i]) + 5;
        if (needed > width) width = needed;
    }
    int field_length = 0;
    if (count == BOX_INPUT) {
        field_length = decimal_value(prompt_field.field_length);
        if (int(text_length(items[0])) + field_length > width)
            width = text_length(items[0]) + field_length + 4;
        if (int(text_length(title)) + 4 > width) width = text_length(title) + 4;
    }
    BoxEdges box;
    if (!place_box(width, rows, left, top, count == BOX_MARKER, box)) return PICK_ERROR;
    left = box.left;
    top = box.top;
    int right = box.right, bottom = box.bottom;
    save_rect(left, right + 1, top, bottom + 1);
    if (frame != 0) draw_frame(left, top, right, bottom);

    int result = 0;
    if (count == BOX_MARKER) {
        // A marker box is three cells wide: a title or footer would be drawn
        // outside the cells it saved, so it has neither.
        put_cell(left + 1, top + 1, '\x02', menu_colours.item_foreground,
                 menu_colours.item_background);
        wait_for_return_or_escape();
    } else {
        draw_box_contents(title, width, items, values, rows, left, top);
        if (count == BOX_INPUT) {
            set_cursor(left + 2 + text_length(items[0]), top + 1);
            Line typed = edit_line(field_length, prompt_field.type, prompt_field.value);
            prompt_field.value.set(typed);
        } else {
            result = select_item(left, top, count, items, keys);
        }
    }
    if (frame != BOX_PERSIST && run_state.help_display != 2)
        restore_rect(left, right + 1, top, bottom + 1);
    return result;
}
