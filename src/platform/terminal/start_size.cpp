// A terminal smaller than 80 x 25 at start. Most terminal windows open at
// 80 x 24, one row short of the PC's screen: the program asks the window to
// grow (the xterm window-size request, which xterm and the terminals that
// follow it honour and others ignore), and otherwise shows the screen through
// the view, which holds the menus in most terminals; where even the first box
// does not fit, the note says what it needs and the program waits, as it does
// when the window is made smaller while the program runs.
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "platform/terminal/terminal_host.h"
#include "platform/terminal/terminfo.h"

namespace terminal {

namespace {

bool fits(int rows, int columns) { return rows >= SCREEN_ROWS && columns >= SCREEN_COLUMNS; }

// Asks for at least 80 x 25, keeping a larger width or height, and gives
// the window a moment to follow.
bool grown_on_request(int rows, int columns) {
    if (!terminfo::loaded_type().starts_with("xterm")) return false;
    std::string request = "\x1B[8;" + std::to_string(std::max(rows, SCREEN_ROWS)) + ";" +
                          std::to_string(std::max(columns, SCREEN_COLUMNS)) + "t";
    write_all(STDOUT_FILENO, request.data(), request.size());
    for (int waited = 0; waited < 300; waited += 10) {
        usleep(10000);
        if (terminal_size(rows, columns) && fits(rows, columns)) return true;
    }
    return false;
}

}  // namespace

bool terminal_size(int& rows, int& columns) {
    struct winsize size;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows = size.ws_row;
        columns = size.ws_col;
        return true;
    }
    rows = terminfo::number("lines");
    columns = terminfo::number("cols");
    return rows > 0 && columns > 0;
}

void TerminalHost::wait_for_room() {
    int rows, columns;
    if (!terminal_size(rows, columns) || fits(rows, columns) || grown_on_request(rows, columns))
        return;
    leave_keys_watched_ = true;   // until the program's first box shows
}

void TerminalHost::leave_too_small() {
    int rows = screen_.rows(), columns = screen_.columns();
    int need_rows = screen_.need_rows(), need_columns = screen_.need_columns();
    give_back();
    fprintf(stderr, "qdk: needs a terminal of %d x %d, this one is %d x %d\n", need_columns,
            need_rows, columns, rows);
    exit(1);
}

}  // namespace terminal
