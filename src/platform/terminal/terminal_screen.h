// The virtual PC's text screen drawn in a real terminal through ncurses:
// 80 x 25 cells in the top-left corner, each code page 437 code as its
// Unicode glyph, the 16 CGA colours, blink and the BIOS cursor. Only cells
// that changed since the last draw are handed to ncurses, which in turn
// sends only what differs from what the terminal shows.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "platform/terminal/keys.h"

struct screen;   // ncurses' SCREEN

namespace terminal {

constexpr int SCREEN_COLUMNS = 80, SCREEN_ROWS = 25;

class TerminalScreen {
public:
    // Starts ncurses on these streams for the terminal type (null: $TERM):
    // alternate screen, raw keys, no echo, colours. False with a message when
    // the terminal cannot be used.
    bool start(const char* type, FILE* out, FILE* in, std::string& error);
    // Leaves the alternate screen and gives the terminal its modes back.
    void stop();
    bool started() const { return screen_ != nullptr; }

    // Draws the 4000 bytes of screen memory (character, attribute per cell)
    // and the cursor (position: row high byte, column low byte; shape: start
    // line high byte, bit 5 of it hiding the cursor).
    void draw(const uint8_t* cells, uint16_t cursor_position, uint16_t cursor_shape);
    // The terminal has a new size: the next draw repaints everything.
    void resize(int rows, int columns);
    bool too_small() const { return rows_ < SCREEN_ROWS || columns_ < SCREEN_COLUMNS; }
    // A short note in place of the screen while the terminal is too small.
    void show_too_small();
    void bell();

    const KeyTable& keys() const { return keys_; }
    // The bytes that put the terminal back as it was, for a signal handler
    // that cannot call ncurses.
    const std::string& restore_sequence() const { return restore_; }

private:
    void put_cell(int column, int row, uint8_t character, uint8_t attribute);
    void set_colours();

    ::screen* screen_ = nullptr;
    FILE* out_ = nullptr;
    KeyTable keys_;
    std::string restore_;
    std::string leave_keys_;   // undoes what start asked of the keyboard
    uint8_t shown_[SCREEN_COLUMNS * SCREEN_ROWS * 2] = {};
    bool shown_valid_ = false;
    int cursor_visibility_ = -1;
    int rows_ = SCREEN_ROWS, columns_ = SCREEN_COLUMNS;
    enum { COLOURS_16, COLOURS_8, COLOURS_NONE } colours_ = COLOURS_NONE;
};

}  // namespace terminal
