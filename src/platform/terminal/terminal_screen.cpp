#include "platform/terminal/terminal_screen.h"

#include <errno.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/terminal/cp437.h"
#include "platform/terminal/terminfo.h"

namespace terminal {

void write_all(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t written = write(fd, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        length -= size_t(written);
    }
}

bool TerminalScreen::start(const char* type, FILE* out, FILE* in, std::string& error) {
    fflush(out);
    out_fd_ = fileno(out);
    in_fd_ = fileno(in);
    if (!terminfo::load(type, out_fd_)) {
        error = "the terminal type is not known";
        return false;
    }
    Capabilities capabilities = Capabilities::from_terminfo();
    capabilities.utf8 = locale_is_utf8();
    if (capabilities.cursor_address.empty()) {
        error = "the terminal cannot place the cursor";
        return false;
    }
    writer_ = TerminalWriter(capabilities);
    keys_ = terminfo_keys();
    struct winsize size;
    if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows_ = size.ws_row;
        columns_ = size.ws_col;
    } else if (terminfo::number("lines") > 0 && terminfo::number("cols") > 0) {
        rows_ = terminfo::number("lines");
        columns_ = terminfo::number("cols");
    }
    writer_.resize(rows_, columns_);

    // Raw keys: every key reaches the program (Ctrl-C, Ctrl-Q, Ctrl-S and
    // Ctrl-Z included), Enter arrives as CR, nothing is echoed; a read returns
    // as soon as there is a byte. What is written goes out as it is: no
    // output setting of the terminal's (a line feed made CR LF, tabs made
    // spaces) changes it, nor the shell's bytes passed through, which its own
    // terminal has made as the user's settings say.
    modes_saved_ = tcgetattr(in_fd_, &saved_modes_) == 0;
    if (modes_saved_) {
        raw_modes_ = saved_modes_;
        raw_modes_.c_iflag &= tcflag_t(~(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | PARMRK));
        raw_modes_.c_lflag &= tcflag_t(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
        raw_modes_.c_oflag &= tcflag_t(~OPOST);
        raw_modes_.c_cc[VMIN] = 1;
        raw_modes_.c_cc[VTIME] = 0;
        tcsetattr(in_fd_, TCSANOW, &raw_modes_);
    }

    // Modified keys as sequences of their own (Ctrl-I apart from Tab,
    // Shift-Backspace, Alt with any key), on the terminals known to offer it;
    // undone on the way out.
    std::string keyboard_on, keyboard_off;
    const std::string& name = terminfo::loaded_type();
    if (name.starts_with("xterm-kitty")) {
        keyboard_on = "\x1B[>1u";     // push the disambiguating key mode
        keyboard_off = "\x1B[<u";     // pop it
    } else if (name.starts_with("xterm")) {
        keyboard_on = "\x1B[>4;2m";   // modifyOtherKeys 2
        keyboard_off = "\x1B[>4m";    // back to the terminal's setting
    }
    // Pasted text marked as such (bracketed paste), where terminfo names the
    // mode or the terminal is of the xterm family.
    std::string paste_on = terminfo::text("BE"), paste_off = terminfo::text("BD");
    if ((paste_on.empty() || paste_off.empty()) && name.starts_with("xterm")) {
        paste_on = "\x1B[?2004h";
        paste_off = "\x1B[?2004l";
    }
    // Keys come in the forms terminfo names (keypad transmit mode).
    leave_keys_ = keyboard_off + paste_off + terminfo::text("rmkx");
    // Without an alternate screen the screen is cleared on the way out, so
    // that the last box does not stay above the shell's prompt.
    std::string rmcup = terminfo::text("rmcup");
    leave_screen_ = rmcup.empty() ? capabilities.clear : rmcup;
    enter_ = terminfo::text("smcup") + terminfo::text("smkx") + keyboard_on + paste_on;
    restore_ = leave_keys_ + capabilities.reset + capabilities.cursor_normal + leave_screen_;
    if (!capabilities.utf8) restore_ += capabilities.lines_off;
    bell_ = terminfo::text("bel");
    if (bell_.empty()) bell_ = terminfo::text("flash");
    send(enter_);
    started_ = true;
    return true;
}

void TerminalScreen::pass_through() {
    if (!started_ || passing_) return;
    std::string bytes = leave_keys_;
    writer_.leave(bytes);
    bytes += leave_screen_;
    send(bytes);
    writer_.forget();
    passing_ = true;
    enter_.clear();
    restore_.clear();
}

void TerminalScreen::assume_shown(const uint8_t* cells, int rows, int columns) {
    writer_.set_origin(0, 0);   // as draw_grid draws
    writer_.set_grid(rows, columns);
    writer_.assume(cells);
}

void TerminalScreen::stop() {
    if (!started_) return;
    if (passing_) {
        if (modes_saved_) tcsetattr(in_fd_, TCSANOW, &saved_modes_);
        started_ = false;
        return;
    }
    std::string bytes = leave_keys_;
    writer_.leave(bytes);
    bytes += leave_screen_;
    send(bytes);
    if (modes_saved_) tcsetattr(in_fd_, TCSANOW, &saved_modes_);
    started_ = false;
}

void TerminalScreen::write_kept_rows(const uint8_t* cells) {
    // The columns the view showed: in a terminal narrower than the PC's
    // screen, rows written whole would wrap at its edge.
    View view = view_of(cells, 0, CURSOR_HIDDEN);
    int from = view.fits ? view.source_column : 0, width = view.fits ? view.columns : SCREEN_COLUMNS;
    auto start = [&](int row) { return cells + (row * SCREEN_COLUMNS + from) * 2; };
    // The length of a row up to its last cell that is not a blank on black.
    auto used = [&](int row) {
        const uint8_t* cell = start(row);
        int length = width;
        while (length > 0 && blank_on_black(cell[2 * length - 2], cell[2 * length - 1])) --length;
        return length;
    };
    int first = 0, last = SCREEN_ROWS - 1;
    while (first <= last && used(first) == 0) ++first;
    while (last >= first && used(last) == 0) --last;
    std::string bytes;
    for (int row = first; row <= last; ++row) {
        writer_.write_line(start(row), used(row), bytes);
        bytes += "\r\n";
    }
    send(bytes);
}

void TerminalScreen::send(const std::string& bytes) { write_all(out_fd_, bytes.data(), bytes.size()); }

namespace {

bool blank(uint8_t character) { return character == 0 || character == ' '; }

// A cell's span: the first and last row or column the drawn part takes.
struct Span {
    int first = SCREEN_ROWS * SCREEN_COLUMNS, last = -1;
    void add(int at) {
        if (at < first) first = at;
        if (at > last) last = at;
    }
    int size() const { return last < first ? 0 : last - first + 1; }
};

// The first row or column of a view of size cells over a screen of total
// that has the span in its middle.
int centred_on(const Span& span, int size, int total) {
    if (span.size() == 0) return (total - size) / 2;
    int first = span.first - (size - span.size()) / 2;
    return first < 0 ? 0 : first > total - size ? total - size : first;
}

}  // namespace

void TerminalScreen::set_background(const uint8_t* cells) {
    if (cells) {
        memcpy(background_, cells, sizeof background_);
        return;
    }
    for (size_t i = 0; i < sizeof background_; i += 2) {
        background_[i] = ' ';
        background_[i + 1] = 0x07;
    }
}

bool TerminalScreen::drawn(const uint8_t* cells, int row, int column) const {
    const uint8_t* cell = cells + (row * SCREEN_COLUMNS + column) * 2;
    const uint8_t* under = background_ + (row * SCREEN_COLUMNS + column) * 2;
    // Blanks look the same whatever their foreground.
    if (blank(cell[0]) && blank(under[0])) return (cell[1] & 0x70) != (under[1] & 0x70);
    return cell[0] != under[0] || cell[1] != under[1];
}

TerminalScreen::View TerminalScreen::view_of(const uint8_t* cells, uint16_t cursor_position,
                                             uint16_t cursor_shape) const {
    View view;
    view.rows = rows_ < SCREEN_ROWS ? rows_ : SCREEN_ROWS;
    view.columns = columns_ < SCREEN_COLUMNS ? columns_ : SCREEN_COLUMNS;
    view.top = (rows_ - view.rows) / 2;
    view.left = (columns_ - view.columns) / 2;
    if (view.rows == SCREEN_ROWS && view.columns == SCREEN_COLUMNS) return view;
    Span rows, columns;
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int column = 0; column < SCREEN_COLUMNS; ++column)
            if (drawn(cells, row, column)) {
                rows.add(row);
                columns.add(column);
            }
    view.need_rows = rows.size();
    view.need_columns = columns.size();
    view.fits = view.need_rows <= view.rows && view.need_columns <= view.columns;
    // The cursor where it can be seen, when the view holds it with the rest.
    int cursor_row = cursor_position >> 8, cursor_column = cursor_position & 0xFF;
    bool cursor_shown = !(cursor_shape & CURSOR_HIDDEN) && cursor_row < SCREEN_ROWS &&
                        cursor_column < SCREEN_COLUMNS;
    if (cursor_shown && view.fits) {
        Span with_rows = rows, with_columns = columns;
        with_rows.add(cursor_row);
        with_columns.add(cursor_column);
        if (with_rows.size() <= view.rows && with_columns.size() <= view.columns) {
            rows = with_rows;
            columns = with_columns;
        }
    }
    view.source_row = centred_on(rows, view.rows, SCREEN_ROWS);
    view.source_column = centred_on(columns, view.columns, SCREEN_COLUMNS);
    return view;
}

void TerminalScreen::draw(const uint8_t* cells, uint16_t cursor_position, uint16_t cursor_shape,
                          bool leave_hint) {
    if (!started_) return;
    View view = view_of(cells, cursor_position, cursor_shape);
    if (!view.fits) {
        show_too_small(view.need_rows, view.need_columns, leave_hint);
        return;
    }
    fits_ = true;
    writer_.set_origin(view.top, view.left);
    if (view.rows == SCREEN_ROWS && view.columns == SCREEN_COLUMNS) {
        draw_cells(cells, SCREEN_ROWS, SCREEN_COLUMNS, cursor_position, cursor_shape);
        return;
    }
    view_cells_.resize(size_t(view.rows * view.columns * 2));
    for (int row = 0; row < view.rows; ++row)
        memcpy(&view_cells_[size_t(row * view.columns * 2)],
               cells + ((view.source_row + row) * SCREEN_COLUMNS + view.source_column) * 2,
               size_t(view.columns * 2));
    int cursor_row = cursor_position >> 8, cursor_column = cursor_position & 0xFF;
    if (!view.shows(cursor_row, cursor_column)) cursor_shape |= CURSOR_HIDDEN;   // out of view
    uint16_t cursor = uint16_t((cursor_row - view.source_row) << 8 | (cursor_column - view.source_column));
    draw_cells(reinterpret_cast<const uint8_t*>(view_cells_.data()), view.rows, view.columns,
               view.shows(cursor_row, cursor_column) ? cursor : 0, cursor_shape);
}

void TerminalScreen::draw_grid(const uint8_t* cells, int rows, int columns,
                               uint16_t cursor_position, uint16_t cursor_shape) {
    if (!started_) return;
    fits_ = true;
    writer_.set_origin(0, 0);
    draw_cells(cells, rows, columns, cursor_position, cursor_shape);
}

void TerminalScreen::draw_cells(const uint8_t* cells, int rows, int columns,
                                uint16_t cursor_position, uint16_t cursor_shape) {
    writer_.set_grid(rows, columns);
    frame_.clear();
    writer_.draw(cells, cursor_position, cursor_shape, frame_);
    send(frame_);
}

void TerminalScreen::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    writer_.resize(rows, columns);
}

void TerminalScreen::show_too_small(int need_rows, int need_columns, bool leave_hint) {
    if (!started_) return;
    fits_ = false;
    need_rows_ = need_rows;
    need_columns_ = need_columns;
    char size[64];
    snprintf(size, sizeof size, "needs %d x %d, now %d x %d", need_columns, need_rows, columns_,
             rows_);
    char please[32];
    snprintf(please, sizeof please, "%d x %d, please", need_columns, need_rows);
    // The longest form that fits the width: the note must never be cut.
    const std::string forms[] = {
        std::string("quillDeskKit ") + size + ": please make the window larger",
        std::string(size) + ": please make the window larger",
        size,
        please,
    };
    std::string note = forms[3];
    for (const std::string& form : forms) {
        if (int(form.size()) <= columns_) {
            note = form;
            break;
        }
    }
    if (leave_hint) note += columns_ >= 24 ? "\nq, Esc or Ctrl-C leaves" : "\nq leaves";
    frame_.clear();
    writer_.note(note.c_str(), frame_);
    send(frame_);
}

void TerminalScreen::bell() {
    if (started_) send(bell_);
}

}  // namespace terminal
