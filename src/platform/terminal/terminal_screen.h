// The virtual PC's text screen in a real terminal, each code page 437 code as
// its Unicode glyph, the 16 CGA colours, blink and the BIOS cursor, seen
// through a view: a terminal of 80 x 25 or more shows all 80 x 25 cells
// centred; a smaller one shows as much of the screen as it holds, placed so
// that the part the program has drawn (the cells that differ from the screen
// it started from, the blank screen or the shell's under the menus) lies in
// its middle, and the cursor too where it fits; where that part does not fit,
// a note names the size it needs. The terminal is put in raw mode and on its
// alternate screen while the program runs, and given back as it was. What is
// drawn comes from the TerminalWriter, one write() per update.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <termios.h>

#include <string>

#include "platform/terminal/keys.h"
#include "platform/terminal/terminal_writer.h"

namespace terminal {

// The bit of a BIOS cursor shape (bit 5 of its start line) that hides the cursor.
constexpr uint16_t CURSOR_HIDDEN = 0x2000;

class TerminalScreen {
public:
    TerminalScreen() { set_background(nullptr); }
    // Takes the terminal on these streams for the terminal type (null: $TERM):
    // raw keys without echo, alternate screen, keypad and extended key
    // reporting. False with a message when the terminal cannot be used.
    bool start(const char* type, FILE* out, FILE* in, std::string& error);
    // Leaves the alternate screen and gives the terminal its modes back.
    void stop();
    // After stop: the rows of the 4000 bytes of screen memory from the first
    // to the last that holds anything but blanks on black, written as lines
    // from the cursor on, so that they stay on the terminal's own screen and
    // in its scrollback.
    void write_kept_rows(const uint8_t* cells);
    bool started() const { return started_; }

    // The part of the PC's screen a terminal shows, and where.
    struct View {
        int rows = SCREEN_ROWS, columns = SCREEN_COLUMNS;   // the cells shown
        int source_row = 0, source_column = 0;              // their top left on the PC's screen
        int top = 0, left = 0;                              // and on the terminal
        bool fits = true;          // the drawn part is in it; else the note shows
        int need_rows = SCREEN_ROWS, need_columns = SCREEN_COLUMNS;   // the drawn part's size
        bool shows(int row, int column) const {
            return row >= source_row && row < source_row + rows && column >= source_column &&
                   column < source_column + columns;
        }
    };
    // The view of the 4000 bytes of screen memory with this cursor at the
    // terminal's size.
    View view_of(const uint8_t* cells, uint16_t cursor_position, uint16_t cursor_shape) const;
    // The screen the program's drawing is told from (4000 bytes; null: the
    // blank screen a start clears to), and whether a cell differs from it.
    void set_background(const uint8_t* cells);
    bool drawn(const uint8_t* cells, int row, int column) const;

    // Draws the 4000 bytes of screen memory (character, attribute per cell)
    // and the cursor (position: row high byte, column low byte; shape: start
    // line high byte, bit 5 of it hiding the cursor) through the view, or the
    // note when the drawn part does not fit (with the keys that leave when
    // leave_hint is set).
    void draw(const uint8_t* cells, uint16_t cursor_position, uint16_t cursor_shape,
              bool leave_hint = false);
    // The same for cells of another size (a shell's screen of the terminal's
    // size), drawn from the top left whatever the terminal's size, as they are.
    void draw_grid(const uint8_t* cells, int rows, int columns, uint16_t cursor_position,
                   uint16_t cursor_shape);
    // For the resident shell, whose own output the terminal shows: the
    // terminal as the shell left it (main screen, the shell's keyboard and
    // paste modes), only the keys kept raw; stop() then gives back only
    // the keys' settings.
    void pass_through();
    bool passing_through() const { return passing_; }
    // The terminal shows these cells of a grid (rows x columns), drawn
    // behind the writer's back: the next draw_grid sends what differs.
    void assume_shown(const uint8_t* cells, int rows, int columns);
    void send_bytes(const std::string& bytes) { send(bytes); }
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    // The terminal has a new size: the next draw repaints everything.
    void resize(int rows, int columns);
    // The last draw showed the note: what the program drew does not fit.
    bool too_small() const { return !fits_; }
    // The drawn part's size when it does not fit.
    int need_rows() const { return need_rows_; }
    int need_columns() const { return need_columns_; }
    // A short note in place of the screen while the terminal is too small,
    // naming the size needed (rows x columns) and the size it has; with the
    // keys that leave when leave_hint is set.
    void show_too_small(int need_rows, int need_columns, bool leave_hint = false);
    void bell();

    const KeyTable& keys() const { return keys_; }
    // For a signal handler, which can only write bytes and set modes: the
    // bytes that put the terminal back as it was, and those that take it
    // again (after a stop, before a full repaint); the modes of both states.
    const std::string& restore_sequence() const { return restore_; }
    const std::string& enter_sequence() const { return enter_; }
    bool modes_saved() const { return modes_saved_; }
    const struct termios& saved_modes() const { return saved_modes_; }
    const struct termios& raw_modes() const { return raw_modes_; }

private:
    void send(const std::string& bytes);
    void draw_cells(const uint8_t* cells, int rows, int columns, uint16_t cursor_position,
                    uint16_t cursor_shape);

    bool started_ = false;
    bool passing_ = false;
    int out_fd_ = -1, in_fd_ = -1;
    TerminalWriter writer_;
    std::string frame_;   // the update being built, kept to reuse its room
    KeyTable keys_;
    std::string enter_, restore_;
    std::string leave_keys_;   // undoes what start asked of the keyboard
    std::string leave_screen_; // the alternate screen left, or else the screen cleared
    std::string bell_;
    struct termios saved_modes_ = {}, raw_modes_ = {};
    bool modes_saved_ = false;
    int rows_ = SCREEN_ROWS, columns_ = SCREEN_COLUMNS;
    uint8_t background_[SCREEN_ROWS * SCREEN_COLUMNS * 2];
    std::string view_cells_;   // the cells of a view smaller than the screen
    bool fits_ = true;
    int need_rows_ = SCREEN_ROWS, need_columns_ = SCREEN_COLUMNS;
};

// Writes all the bytes to fd, going on after interruptions and partial
// writes; gives up when the terminal has gone. Safe in a signal handler.
void write_all(int fd, const char* bytes, size_t length);

}  // namespace terminal
