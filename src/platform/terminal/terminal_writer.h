// The bytes that make a terminal show the virtual PC's 80 x 25 cells.
//
// The writer keeps what the terminal shows: a shadow of the cells, the
// terminal's current colours and modes (its pen) and its cursor. A draw
// walks the cells and, for every run of cells that differ from the shadow,
// moves the cursor only when it is not already there (by the cheapest of the
// terminal's moves, or by writing through a few unchanged cells), changes the
// pen only when the cell needs another one, then sends the glyphs (or, for a
// long run of blanks, erases them). The whole
// update is appended to one buffer that the caller writes at once. No reset
// of the pen ends an update: the terminal keeps the last one until the next.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace terminal {

// What the writer needs to know of the terminal, from its terminfo entry.
struct Capabilities {
    // How the 16 CGA colours are shown: all 16 as colours; 8 colours with
    // bold for the bright foregrounds; no colours (bold for bright, reverse
    // for a background lighter than the text).
    enum Colours { COLOURS_16, COLOURS_8, COLOURS_NONE } colours = COLOURS_NONE;
    // Colours through setaf/setab (ANSI order) or else setf/setb (the PC's
    // order); ansi_colours when they are the standard SGR forms, so that a
    // foreground and a background go out as one "\E[3f;4bm".
    std::string set_foreground, set_background;
    bool pc_colour_order = false;   // setf/setb
    bool ansi_colours = false;
    std::string reset;                      // sgr0
    std::string bold, blink, reverse;       // each "" when the terminal lacks it
    std::string cursor_address;             // cup
    std::string column_address;             // hpa
    std::string forward, forward_one;       // cuf, cuf1
    std::string back, back_one;             // cub, cub1
    std::string carriage_return;            // cr
    std::string down_one;                   // cud1
    std::string clear;                      // clear (homes the cursor)
    std::string erase_characters;           // ech
    std::string insert_one;                 // ich with 1, or ich1
    std::string margins_off, margins_on;    // rmam, smam
    std::string cursor_hidden, cursor_normal, cursor_block;   // civis, cnorm, cvvis
    bool back_colour_erase = false;   // bce: erasing fills with the current background
    bool auto_margins = false;        // am: writing the last column wraps
    bool wrap_delayed = false;        // xenl: ... only when the next glyph comes
    bool move_in_modes = false;       // msgr: the cursor may move while modes are on
    // The glyphs as UTF-8; otherwise (a locale of another character set) the
    // line characters through the alternate character set, the rest as ASCII.
    bool utf8 = true;
    std::string line_characters;            // acsc: pairs of VT100 letter, terminal's byte
    std::string lines_on, lines_off;        // smacs, rmacs
    std::string lines_enable;               // enacs

    // From the terminfo entry loaded.
    static Capabilities from_terminfo();
};

// A blank cell on a black background: what the terminal's own blank shows.
inline bool blank_on_black(uint8_t character, uint8_t attribute) {
    return (character == 0 || character == ' ') && (attribute & 0x70) == 0;
}

class TerminalWriter {
public:
    explicit TerminalWriter(const Capabilities& capabilities = {});

    // The terminal's size; the next draw repaints everything.
    void resize(int rows, int columns);
    // The cells drawn: 80 x 25 (the PC's screen memory) unless set here,
    // as for a shell's screen of the terminal's size. A new size repaints.
    void set_grid(int rows, int columns);
    // Where the grid's top left lies on the terminal (a view centred in a
    // larger terminal); 0, 0 unless set. A new place repaints.
    void set_origin(int top, int left);
    int grid_rows() const { return grid_rows_; }
    int grid_columns() const { return grid_columns_; }
    // Forgets what the terminal shows (it was cleared or changed behind the
    // writer's back): the next draw repaints everything.
    void forget();
    // The terminal shows these cells of the grid (a shell's own output drew
    // them behind the writer's back); pen and cursor are not known. The next
    // draw sends only the cells that differ from them.
    void assume(const uint8_t* cells);

    // Appends the bytes that bring the terminal to these cells (character,
    // attribute per cell, grid_rows x grid_columns of them) and this cursor (position: row
    // high byte, column low byte; shape: start line high byte, bit 5 of it
    // hiding the cursor).
    void draw(const uint8_t* cells, uint16_t cursor_position, uint16_t cursor_shape,
              std::string& out);
    // Appends a cleared screen with a note (lines split at "\n", from the top
    // left, each cut to the width) and the cursor hidden.
    void note(const char* text, std::string& out);
    // Appends what puts the pen back to the terminal's own and shows the cursor.
    void leave(std::string& out);
    // Appends cells (character, attribute each) as text from wherever the
    // cursor is, in their colours, then the terminal's own pen: for a line
    // written onto a screen the writer does not keep, such as the one the
    // program gives back. Blanks on black are the terminal's own blanks.
    void write_line(const uint8_t* cells, int count, std::string& out);

    const Capabilities& capabilities() const { return caps_; }

private:
    // Colours as CGA numbers, -1 for the terminal's own; modes as bits.
    struct Pen {
        int8_t foreground = -1, background = -1;
        uint8_t modes = 0;
        bool operator==(const Pen&) const = default;
    };
    enum : uint8_t { BOLD = 1, BLINK = 2, REVERSE = 4 };
    static constexpr int UNKNOWN = -1;

    Pen pen_of(uint8_t attribute) const;
    void set_pen(const Pen& pen, std::string& out);
    void reset_pen(std::string& out);
    // Appends a cell's glyph, switching the line characters on or off for it.
    void put_glyph(int cell, std::string& out);
    void leave_lines(std::string& out);
    void move_to(int row, int column, std::string& out);
    void put_cell(int row, int column, int cell, std::string& out);
    // How many cells from this changed one to erase in place of writing
    // spaces (the same blank on to the last one that changed), 0 when
    // writing is as cheap.
    int blank_run(const uint8_t* cells, int row, int column) const;
    void erase(int row, int column, int count, int cell, std::string& out);
    void repaint_background(const uint8_t* cells, std::string& out);
    void home_cursor();
    void set_cursor_visibility(int visibility, std::string& out);

    struct Glyph {
        std::string bytes;
        bool line;   // drawn from the alternate character set
    };
    Capabilities caps_;
    Glyph glyphs_[256];
    bool lines_shown_ = false;   // the terminal is in its alternate character set
    int grid_rows_ = SCREEN_ROWS, grid_columns_ = SCREEN_COLUMNS;
    std::vector<int> shown_;   // per cell: character | attribute << 8, or UNKNOWN
    bool shown_valid_ = false;
    Pen pen_;
    bool pen_known_ = false;
    int cursor_row_ = UNKNOWN, cursor_column_ = UNKNOWN;
    int cursor_visibility_ = UNKNOWN;
    int rows_ = SCREEN_ROWS, columns_ = SCREEN_COLUMNS;
    int top_ = 0, left_ = 0;   // the grid's place on the terminal
};

}  // namespace terminal
