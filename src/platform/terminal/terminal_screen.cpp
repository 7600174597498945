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
    // as soon as there is a byte. A line feed goes out as it is.
    modes_saved_ = tcgetattr(in_fd_, &saved_modes_) == 0;
    if (modes_saved_) {
        raw_modes_ = saved_modes_;
        raw_modes_.c_iflag &= tcflag_t(~(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | PARMRK));
        raw_modes_.c_lflag &= tcflag_t(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
        raw_modes_.c_oflag &= tcflag_t(~ONLCR);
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

void TerminalScreen::stop() {
    if (!started_) return;
    std::string bytes = leave_keys_;
    writer_.leave(bytes);
    bytes += leave_screen_;
    send(bytes);
    if (modes_saved_) tcsetattr(in_fd_, TCSANOW, &saved_modes_);
    started_ = false;
}

void TerminalScreen::write_kept_rows(const uint8_t* cells) {
    // The length of a row up to its last cell that is not a blank on black.
    auto used = [cells](int row) {
        const uint8_t* cell = cells + row * SCREEN_COLUMNS * 2;
        int length = SCREEN_COLUMNS;
        while (length > 0 && blank_on_black(cell[2 * length - 2], cell[2 * length - 1])) --length;
        return length;
    };
    int first = 0, last = SCREEN_ROWS - 1;
    while (first <= last && used(first) == 0) ++first;
    while (last >= first && used(last) == 0) --last;
    std::string bytes;
    for (int row = first; row <= last; ++row) {
        writer_.write_line(cells + row * SCREEN_COLUMNS * 2, used(row), bytes);
        bytes += "\r\n";
    }
    send(bytes);
}

void TerminalScreen::send(const std::string& bytes) { write_all(out_fd_, bytes.data(), bytes.size()); }

void TerminalScreen::draw(const uint8_t* cells, uint16_t cursor_position, uint16_t cursor_shape) {
    if (too_small()) return;
    draw_grid(cells, SCREEN_ROWS, SCREEN_COLUMNS, cursor_position, cursor_shape);
}

void TerminalScreen::draw_grid(const uint8_t* cells, int rows, int columns,
                               uint16_t cursor_position, uint16_t cursor_shape) {
    if (!started_) return;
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

void TerminalScreen::show_too_small(bool leave_hint) {
    if (!started_) return;
    char size[64];
    snprintf(size, sizeof size, "needs %d x %d, now %d x %d", SCREEN_COLUMNS, SCREEN_ROWS, columns_,
             rows_);
    // The longest form that fits the width: the note must never be cut.
    const std::string forms[] = {
        std::string("quillDeskKit ") + size + ": please make the window larger",
        std::string(size) + ": please make the window larger",
        size,
        "80 x 25, please",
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
