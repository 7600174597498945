#include "platform/terminal/terminal_screen.h"

#include <errno.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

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
    // Keys come in the forms terminfo names (keypad transmit mode).
    leave_keys_ = keyboard_off + terminfo::text("rmkx");
    std::string rmcup = terminfo::text("rmcup");
    enter_ = terminfo::text("smcup") + terminfo::text("smkx") + keyboard_on;
    restore_ = leave_keys_ + capabilities.reset + capabilities.cursor_normal + rmcup;
    leave_screen_ = rmcup;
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
    // Without an alternate screen the shell goes on from the last line.
    if (leave_screen_.empty())
        bytes += terminfo::format(writer_.capabilities().cursor_address, rows_ - 1, 0);
    else
        bytes += leave_screen_;
    send(bytes);
    if (modes_saved_) tcsetattr(in_fd_, TCSANOW, &saved_modes_);
    started_ = false;
}

void TerminalScreen::send(const std::string& bytes) { write_all(out_fd_, bytes.data(), bytes.size()); }

void TerminalScreen::draw(const uint8_t* cells, uint16_t cursor_position, uint16_t cursor_shape) {
    if (!started_ || too_small()) return;
    frame_.clear();
    writer_.draw(cells, cursor_position, cursor_shape, frame_);
    send(frame_);
}

void TerminalScreen::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    writer_.resize(rows, columns);
}

void TerminalScreen::show_too_small() {
    if (!started_) return;
    frame_.clear();
    // The shortest form that fits the width: the note must never be cut.
    writer_.note(columns_ >= 64   ? "quillDeskKit needs a terminal of 80 x 25: please make it larger"
                 : columns_ >= 28 ? "quillDeskKit needs 80 x 25"
                                  : "80 x 25, please",
                 frame_);
    send(frame_);
}

void TerminalScreen::bell() {
    if (started_) send(bell_);
}

}  // namespace terminal
