// A command of the command interpreter, run for the program as DOS runs one:
// its output drawn over the screen from the cursor on, the keys typed
// meanwhile going to it, the screen left as the command wrote it.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal/child_terminal.h"
#include "platform/terminal/terminal_host.h"
#include "platform/vpc/vpc.h"

namespace terminal {

namespace {

// How often the loop looks whether a quiet command has ended.
constexpr int END_CHECK_MS = 50;

// COMSPEC when set, else the user's shell, else /bin/sh; given "-c" and the
// command as UTF-8.
std::vector<std::string> interpreter_arguments(const std::string& command) {
    const char* interpreter = getenv("COMSPEC");
    if (!interpreter || !*interpreter) interpreter = getenv("SHELL");
    if (!interpreter || !*interpreter) interpreter = "/bin/sh";
    return {interpreter, "-c", cp437_text_to_utf8(command)};
}

// The host directory of the current DOS drive and directory, where the
// command runs; "" when it cannot be named.
std::string current_host_directory() {
    char directory[256];
    if (!current_directory(directory, sizeof directory)) return "";
    std::string host;
    if (!vpc::host_path_of(std::string(1, current_drive()) + ":\\" + directory, host)) return "";
    return host;
}

// Where a command's terminal lies on the PC's screen.
struct CommandArea {
    int rows, columns, top, left;
    bool holds(int row, int column) const {
        return row >= top && row < top + rows && column >= left && column < left + columns;
    }
};

uint16_t screen_segment() {
    return video_mode() == 7 ? MONO_SCREEN_SEGMENT : COLOUR_SCREEN_SEGMENT;
}

}  // namespace

bool TerminalHost::wait_on_child(ChildTerminal& child, int timeout_ms, long long& pending_since,
                                 bool& escape_due) {
    escape_due = false;
    if (!pending_.empty()) timeout_ms = std::min(timeout_ms, escape_delay_ms_);
    struct pollfd watched[3] = {
        {child.fd(), short(POLLIN | (child.wants_to_write() ? POLLOUT : 0)), 0},
        {STDIN_FILENO, POLLIN, 0},
        {wake_descriptor(), POLLIN, 0},
    };
    int count = poll(watched, wake_descriptor() >= 0 ? 3 : 2, timeout_ms < 0 ? 0 : timeout_ms);
    if (count < 0 && errno != EINTR) return false;
    if (count > 0 && (watched[1].revents || watched[2].revents)) {
        read_input(0);
        pending_since = now_ms();
    } else if (!pending_.empty() && now_ms() - pending_since >= escape_delay_ms_) {
        escape_due = true;
    }
    return true;
}

bool TerminalHost::run_command_at_end(const std::string& command) {
    closing_command_ = interpreter_arguments(command);
    closing_directory_ = current_host_directory();
    return true;
}

// As system() does: the program waits with the keyboard's signals ignored,
// which the command gets as it would from the shell.
void TerminalHost::run_closing_command() {
    if (closing_command_.empty()) return;
    std::vector<char*> arguments;
    for (std::string& argument : closing_command_) arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        for (int number : {SIGINT, SIGQUIT, SIGTSTP, SIGTERM, SIGHUP}) signal(number, SIG_DFL);
        // A directory that has gone meanwhile leaves the command where the
        // program was started.
        if (!closing_directory_.empty() && chdir(closing_directory_.c_str()) != 0) errno = 0;
        execvp(arguments[0], arguments.data());
        fprintf(stderr, "qdk: the command cannot be started: %s: %s\n", arguments[0], strerror(errno));
        _exit(127);
    }
    if (child < 0) {
        fprintf(stderr, "qdk: the command cannot be started: %s\n", strerror(errno));
        return;
    }
    struct sigaction ignore, interrupt, quit;
    memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &interrupt);
    sigaction(SIGQUIT, &ignore, &quit);
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    sigaction(SIGINT, &interrupt, nullptr);
    sigaction(SIGQUIT, &quit, nullptr);
}

bool TerminalHost::run_command(const std::string& command) {
    take_over();
    printer_.end_job();
    uint8_t cells[SCREEN_BYTES];
    copy_from_far(cells, screen_segment(), 0, SCREEN_BYTES);
    uint16_t cursor = cursor_position(), shape = cursor_shape();
    // The command's terminal is as large as the view (80 x 25 in a terminal
    // that large), at the bottom right of the screen, where the box that
    // waits after it shows: in a smaller terminal what lies outside is
    // cleared, so that the view holds the command's output and that box.
    CommandArea area{std::min(screen_.rows(), int(SCREEN_ROWS)),
                     std::min(screen_.columns(), int(SCREEN_COLUMNS)), 0, 0};
    area.top = SCREEN_ROWS - area.rows;
    area.left = SCREEN_COLUMNS - area.columns;
    std::vector<uint8_t> own(size_t(area.rows * area.columns * 2));
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
            uint8_t* cell = cells + (row * SCREEN_COLUMNS + column) * 2;
            if (area.holds(row, column))
                memcpy(&own[size_t(((row - area.top) * area.columns + column - area.left) * 2)], cell, 2);
            else
                cell[0] = ' ', cell[1] = 0x07;
        }
    if (area.rows < SCREEN_ROWS || area.columns < SCREEN_COLUMNS)
        copy_to_far(screen_segment(), 0, cells, SCREEN_BYTES);
    int row = std::clamp((cursor >> 8) - area.top, 0, area.rows - 1);
    int column = std::clamp((cursor & 0xFF) - area.left, 0, area.columns - 1);
    ChildTerminal child;
    if (screen_.modes_saved()) child.use_modes(screen_.saved_modes());
    std::string error;
    if (!child.start(interpreter_arguments(command), current_host_directory(), own.data(), row,
                     column, error, area.rows, area.columns))
        return false;

    // A flood of lines costs one repaint a frame, not one per line; a key's
    // echo is drawn at once.
    FramePacer pacer;
    long long pending_since = 0;
    bool waiting = false;        // changes not yet shown
    bool bell_waiting = false;
    for (;;) {
        bool running = child.pump();
        if (child.changed()) {
            for (int line = 0; line < area.rows; ++line)
                copy_to_far(screen_segment(),
                            uint16_t(((area.top + line) * SCREEN_COLUMNS + area.left) * 2),
                            child.cells() + line * area.columns * 2, size_t(area.columns * 2));
            set_cursor_position(uint8_t(area.left + child.cursor_column()),
                                uint8_t(area.top + child.cursor_row()));
            // The child's cursor shows while it runs, in the PC's usual shape.
            set_cursor_shape(child.cursor_visible() ? 0x06 : 0x20, 0x07);
            waiting = true;
        }
        if (child.take_bells() > 0) bell_waiting = true;
        long long now = now_ms();
        bool due = pacer.due(child.last_read(), child.drained(), now);
        if ((waiting || bell_waiting) && (!running || due)) {
            if (waiting) present();
            if (bell_waiting) bell();   // however many it rang, one a frame
            pacer.drawn(now);
            waiting = bell_waiting = false;
        }
        if (!running) break;

        int timeout = waiting || bell_waiting ? pacer.wait_ms(now) : END_CHECK_MS;
        bool escape_due;
        if (!wait_on_child(child, timeout, pending_since, escape_due)) break;
        if (escape_due) decode_pending(true);   // a lone Esc
        // Keys wait while the terminal is too small to show what they do.
        while (!keys_.empty() && !screen_.too_small()) {
            child.send_key({keys_.front().key.code, keys_.front().key.shift});
            keys_.pop_front();
        }
    }
    child.wait();
    set_cursor_shape(uint8_t(shape >> 8), uint8_t(shape));
    present();
    return true;
}

}  // namespace terminal
