/*
 * Draws characters, frames and text by writing character and attribute words into the segment held
 * in screen_segment, and moves the cursor through the platform calls. Boxes save the cells under
 * them in one shared area, so a restore must come before the next save and name the same
 * rectangle. The console functions write at the cursor in the current text colours, and the start
 * cursor must be recorded before it can be given back.
 */
#include "screen/screen.h"

#include "platform/platform.h"
#include "model/text.h"

constinit uint16_t screen_segment = COLOUR_SCREEN_SEGMENT;
constinit uint8_t screen_save_area[SCREEN_CELLS * 2];

bool select_screen_for_mode(uint8_t mode) {
    // A refused mode leaves screen_segment as it was.
    if (mode != 2 && mode != 3 && mode != 7) return false;
    screen_segment = mode == 7 ? MONO_SCREEN_SEGMENT : COLOUR_SCREEN_SEGMENT;
    return true;
}

static uint16_t cell_offset(int column, int row) {
    // Two bytes a cell, row by row: with 80 columns, column 5 of row 12 lies at (960 + 5) * 2 =
    // 1930.
    return uint16_t((row * SCREEN_COLUMNS + column) * 2);
}

void put_cell(int column, int row, char character, uint8_t foreground, uint8_t background) {
    // The cast to uint8_t keeps a character above 127 from being sign-extended into the attribute
    // byte. White on blue is 15 + 16 = 1Fh, so "A" is stored as 1F41h.
    poke_word(screen_segment, cell_offset(column, row),
              uint16_t(uint8_t(character) | attribute_of(foreground, background) << 8));
}

void put_text(int column, int row, const char* text, uint8_t foreground, uint8_t background) {
    uint16_t offset = cell_offset(column, row);
    uint16_t attribute = uint16_t(attribute_of(foreground, background) << 8);
    // Offsets past the screen wrap within the segment as they would on the PC.
    for (; *text != 0; ++text, offset = uint16_t(offset + 2))
        poke_word(screen_segment, offset, uint16_t(uint8_t(*text) | attribute));
}

uint16_t screen_cell(int column, int row) {
    return peek_word(screen_segment, cell_offset(column, row));
}

// Right and bottom are part of the frame, whereas the ends given to save_rect and restore_rect are
// exclusive: saving under a frame takes right + 1 and bottom + 1.
void draw_frame(int left, int top, int right, int bottom, const BoxColours& colours) {
    uint8_t fg = colours.foreground, bg = colours.background;
    put_cell(left, top, char(201), fg, bg);
    put_cell(right, top, char(187), fg, bg);
    put_cell(left, bottom, char(200), fg, bg);
    put_cell(right, bottom, char(188), fg, bg);
    for (int x = left + 1; x < right; ++x) {
        put_cell(x, top, char(205), fg, bg);
        put_cell(x, bottom, char(205), fg, bg);
    }
    for (int y = top + 1; y < bottom; ++y) {
        put_cell(left, y, char(186), fg, bg);
        put_cell(right, y, char(186), fg, bg);
    }
}

// Both walk the rectangle column by column, two bytes a cell, so that the
// save area holds the cells in the same order for the restore.
void save_rect(int x0, int x1, int y0, int y1, const BoxColours& colours) {
    uint16_t blank = uint16_t(255 | attribute_of(colours.foreground, colours.background) << 8);
    int saved = 0;
    for (int x = x0; x < x1; ++x)
        for (int y = y0; y < y1; ++y) {
            // The cell must be read before it is blanked below. Nothing checks the size, so the
            // rectangle has to fit the save area, which holds one full screen.
            uint16_t cell = screen_cell(x, y);
            screen_save_area[saved++] = uint8_t(cell);
            screen_save_area[saved++] = uint8_t(cell >> 8);
            poke_word(screen_segment, cell_offset(x, y), blank);
        }
}

void restore_rect(int x0, int x1, int y0, int y1) {
    // Reading starts at the front of the area, so only the latest save can be brought back.
    int saved = 0;
    for (int x = x0; x < x1; ++x)
        for (int y = y0; y < y1; ++y) {
            uint16_t cell = uint16_t(screen_save_area[saved] | screen_save_area[saved + 1] << 8);
            saved += 2;
            poke_word(screen_segment, cell_offset(x, y), cell);
        }
}

void set_cursor(int column, int row) { set_cursor_position(uint8_t(column), uint8_t(row)); }
// The position packs the row in the high byte and the column in the low byte: 0C05h is row 12,
// column 5.
int cursor_row() { return cursor_position() >> 8; }
int cursor_column() { return cursor_position() & 0xFF; }
void hide_cursor() { set_cursor_shape(0x20, 0x00); }
void normal_cursor() { set_cursor_shape(6, 8); }
void block_cursor() { set_cursor_shape(1, 8); }

static constinit uint16_t start_cursor = 0;

void record_start_cursor() { start_cursor = cursor_position(); }

// Only the position was recorded; the shape becomes the normal one, whatever it was at the start.
void restore_start_cursor() {
    set_cursor(start_cursor & 0xFF, start_cursor >> 8);
    normal_cursor();
}

void end_program(uint8_t code) {
    restore_start_cursor();
    exit_program(code);
}

// Adds no line end: callers put "\n" in the text themselves.
void print_line(const char* text) { write_standard_output(text, text_length(text)); }

static constinit uint8_t text_foreground = 15, text_background = 1;

void set_text_colours(uint8_t foreground, uint8_t background) {
    text_foreground = foreground;
    text_background = background;
}

void console_put_char(char character) {
    uint16_t position = cursor_position();
    int column = position & 0xFF, row = position >> 8;
    put_cell(column, row, character, text_foreground, text_background);
    // Past the last column the cursor goes to the start of the next row. On the bottom row it
    // returns to column 0 of that same row, since nothing scrolls.
    if (++column == SCREEN_COLUMNS) {
        column = 0;
        if (row < SCREEN_ROWS - 1) ++row;
    }
    set_cursor(column, row);
}

void console_write(const char* text) {
    for (; *text != 0; ++text) console_put_char(*text);
}
