#include "platform/terminal/terminal_screen.h"

#include <curses.h>

#include <string.h>

#include "platform/terminal/cp437.h"

namespace terminal {

namespace {

std::string capability(const char* name) {
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
    return value;
}

// The CGA colour order (black, blue, green, cyan, red, magenta, brown, light
// grey) in the terminal's ANSI order; 8 to 15 are the bright ones.
constexpr short ANSI_OF_CGA[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

bool TerminalScreen::start(const char* type, FILE* out, FILE* in, std::string& error) {
    screen_ = newterm(type, out, in);
    if (!screen_) {
        error = "cannot start the terminal";
        return false;
    }
    set_term(screen_);
    raw();       // every key reaches the program, Ctrl-C, Ctrl-Q and Ctrl-S included
    noecho();
    nonl();      // Enter arrives as CR
    intrflush(stdscr, FALSE);
    typeahead(-1);   // input is read by the front end: never cut an update short
    // Keys come in the forms terminfo names (keypad transmit mode); the front
    // end reads and decodes them itself.
    std::string keypad_on = capability("smkx");
    std::string keypad_off = capability("rmkx");
    keys_ = terminfo_keys();
    set_colours();
    rows_ = LINES;
    columns_ = COLS;

    // Modified keys as sequences of their own (Ctrl-I apart from Tab,
    // Shift-Backspace, Alt with any key), on the terminals known to offer it;
    // undone on the way out.
    std::string keyboard_on;
    const char* name = termname();
    if (name && strncmp(name, "xterm-kitty", 11) == 0) {
        keyboard_on = "\x1B[>1u";        // push the disambiguating key mode
        leave_keys_ = "\x1B[<u";         // pop it
    } else if (name && strncmp(name, "xterm", 5) == 0) {
        keyboard_on = "\x1B[>4;2m";      // modifyOtherKeys 2
        leave_keys_ = "\x1B[>4m";        // back to the terminal's setting
    }
    leave_keys_ += keypad_off;
    // Written straight to the stream: these modes are not ncurses' business.
    out_ = out;
    fputs((keypad_on + keyboard_on).c_str(), out_);
    fflush(out_);
    restore_ = leave_keys_ + capability("sgr0") + capability("cnorm") + capability("rmcup");
    shown_valid_ = false;
    cursor_visibility_ = -1;
    return true;
}

void TerminalScreen::stop() {
    if (!screen_) return;
    endwin();
    fputs(leave_keys_.c_str(), out_);
    fflush(out_);
    screen_ = nullptr;   // kept by ncurses for the terminfo strings; not used again
}

void TerminalScreen::set_colours() {
    colours_ = COLOURS_NONE;
    if (!has_colors() || start_color() != OK) return;
    // Beyond the 80 x 25 cells the terminal keeps its own colours, and
    // ncurses' reset after each update is shorter.
    use_default_colors();
    if (COLORS >= 16 && COLOR_PAIRS > 16 * 8) colours_ = COLOURS_16;
    else if (COLORS >= 8 && COLOR_PAIRS > 8 * 8) colours_ = COLOURS_8;
    else return;
    for (int foreground = 0; foreground < 16; ++foreground) {
        if (colours_ == COLOURS_8 && foreground >= 8) break;
        short ansi = short(ANSI_OF_CGA[foreground & 7] + (foreground & 8));
        for (int background = 0; background < 8; ++background)
            init_pair(short(1 + foreground * 8 + background), ansi, ANSI_OF_CGA[background]);
    }
}

void TerminalScreen::put_cell(int column, int row, uint8_t character, uint8_t attribute) {
    wchar_t text[2] = {wchar_t(cp437_to_unicode(character)), 0};
    int foreground = attribute & 15, background = attribute >> 4 & 7;
    attr_t attributes = attribute & 0x80 ? A_BLINK : A_NORMAL;
    short pair = 0;
    switch (colours_) {
    case COLOURS_16: pair = short(1 + foreground * 8 + background); break;
    case COLOURS_8:
        pair = short(1 + (foreground & 7) * 8 + background);
        if (foreground & 8) attributes |= A_BOLD;
        break;
    case COLOURS_NONE:
        // Without colours: bright as bold, a background lighter than the
        // text in reverse (the highlight of a menu, for one).
        if (foreground & 8) attributes |= A_BOLD;
        if (background > (foreground & 7)) attributes |= A_REVERSE;
        break;
    }
    cchar_t cell;
    setcchar(&cell, text, attributes, pair, nullptr);
    // The bottom-right cell reports an error (the cursor cannot move on) but
    // is written all the same.
    mvwadd_wch(stdscr, row, column, &cell);
}

void TerminalScreen::draw(const uint8_t* cells, uint16_t cursor_position, uint16_t cursor_shape) {
    if (!screen_ || too_small()) return;
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
            int at = (row * SCREEN_COLUMNS + column) * 2;
            if (shown_valid_ && cells[at] == shown_[at] && cells[at + 1] == shown_[at + 1]) continue;
            put_cell(column, row, cells[at], cells[at + 1]);
        }
    }
    memcpy(shown_, cells, sizeof shown_);
    shown_valid_ = true;

    uint8_t start_line = uint8_t(cursor_shape >> 8);
    // Start line 20h hides the cursor; a tall cursor (from line 0 to 2 down)
    // is the block cursor.
    int visibility = start_line & 0x20 ? 0 : start_line <= 2 ? 2 : 1;
    if (visibility != cursor_visibility_) {
        curs_set(visibility);
        cursor_visibility_ = visibility;
    }
    if (visibility) {
        int row = cursor_position >> 8, column = cursor_position & 0xFF;
        leaveok(stdscr, FALSE);
        wmove(stdscr, row < SCREEN_ROWS ? row : SCREEN_ROWS - 1,
              column < SCREEN_COLUMNS ? column : SCREEN_COLUMNS - 1);
    } else {
        leaveok(stdscr, TRUE);   // a hidden cursor need not be moved
    }
    wrefresh(stdscr);
}

void TerminalScreen::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    if (!screen_) return;
    resize_term(rows, columns);
    clearok(curscr, TRUE);
    shown_valid_ = false;
}

void TerminalScreen::show_too_small() {
    if (!screen_) return;
    static const char NOTE[] = "quillDeskKit needs a terminal of 80 x 25: please make it larger";
    werase(stdscr);
    wattrset(stdscr, A_NORMAL);
    mvwaddnstr(stdscr, 0, 0, NOTE, columns_);
    curs_set(0);
    cursor_visibility_ = 0;
    leaveok(stdscr, TRUE);
    wrefresh(stdscr);
    shown_valid_ = false;
}

void TerminalScreen::bell() {
    if (screen_) beep();
}

}  // namespace terminal
