// Direct access to the text screen and the BIOS cursor. Text goes straight
// into screen memory; only cursor and mode services go through the BIOS. The
// keys the BIOS reads are named in platform/bios_keys.h.
#pragma once
#include <stdint.h>

#include "model/model.h"
#include "platform/platform.h"

constexpr int SCREEN_CELLS = SCREEN_COLUMNS * SCREEN_ROWS;

// The colours of the text screen that the boxes use by name.
constexpr uint8_t BLACK = 0, BLUE = 1, RED = 4, LIGHT_GREY = 7, WHITE = 15;

// Segment of screen memory: B800h, or B000h in video mode 7.
extern uint16_t screen_segment;
// Picks the segment for the video mode; false when the mode is not an
// 80-column text mode (2, 3 or 7).
bool select_screen_for_mode(uint8_t mode);

constexpr uint8_t attribute_of(uint8_t foreground, uint8_t background) {
    return uint8_t(foreground + 16 * background);
}

void put_cell(int column, int row, char character, uint8_t foreground, uint8_t background);
// Writes text into consecutive cells; a text running past column 79 goes on
// at the start of the next row.
void put_text(int column, int row, const char* text, uint8_t foreground, uint8_t background);
uint16_t screen_cell(int column, int row);   // character low byte, attribute high byte
// A double-line frame in the items' colours.
void draw_frame(int left, int top, int right, int bottom, const BoxColours& colours);

// One save area of a whole screen, shared by all boxes.
// Saving fills the cells with blanks (FFh) in the items' colours.
extern uint8_t screen_save_area[SCREEN_CELLS * 2];
void save_rect(int x0, int x1, int y0, int y1, const BoxColours& colours);
void restore_rect(int x0, int x1, int y0, int y1);

void set_cursor(int column, int row);
int cursor_row();
int cursor_column();
void hide_cursor();
void normal_cursor();
void block_cursor();

// The cursor as the program found it: recorded at start, given back at every
// way out.
void record_start_cursor();
void restore_start_cursor();
// Ends the program with an exit code, the cursor given back first.
[[noreturn]] void end_program(uint8_t code);

// Writes text on standard output (start-up and screen-mode messages).
void print_line(const char* text);

// Writing at the cursor in the current text colours, the cursor moving on
// behind each character (used by the line editor).
void set_text_colours(uint8_t foreground, uint8_t background);
void console_put_char(char character);
void console_write(const char* text);
