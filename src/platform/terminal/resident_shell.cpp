// The resident mode on Linux: the user's shell runs on a pseudo-terminal of
// the real terminal's size, with the user's terminal settings and type. Its
// output goes to the real terminal as it comes, untouched, so that the
// terminal shows it as if the program were not there (its characters,
// colours, scrollback, alternate screen, title, mouse modes); the emulator
// follows the same bytes as the terminal's shadow. The keys typed go to the
// shell as the terminal sent them. Every key is first shown to the resident
// core as a key event of the virtual PC; the core's keyboard handler decides
// whether it is the hot key. A key it swallows starts the pop-up by a timer
// tick, at the first point of the shell's output between two characters and
// escape sequences (at most SEQUENCE_WAIT_MS later: a sequence still open
// then is ended on the terminal, and the rest of it dropped). While the
// menus show, the shell's output is not read. The menus' 80 x 25 screen is
// seen through the view over the shell's screen (its middle when the
// shell's is larger), drawn as the changes to what the shadow shows; when
// they close, the cells they covered are drawn again from the shadow, and the
// pen, the cursor and the modes put back.
//
// A copy in the shell is found through QDK_RESIDENT (this process's id) and
// QDK_RESIDENT_MARK (where its mark is) in the shell's environment and the
// mark (resident_mark.h) this process holds
// while it intercepts the keys; after removal it lets the mark go, and the
// variable names no live copy any more.
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/bios_keys.h"
#include "platform/platform.h"
#include "platform/terminal/child_terminal.h"
#include "platform/terminal/resident_mark.h"
#include "platform/terminal/terminal_host.h"
#include "platform/vpc/vpc.h"

namespace terminal {

namespace {

constexpr char RESIDENT_VARIABLE[] = "QDK_RESIDENT";
// Where that copy's mark is (the socket's path).
constexpr char MARK_VARIABLE[] = "QDK_RESIDENT_MARK";
constexpr int END_CHECK_MS = 200;     // how often a quiet shell is looked at
constexpr int MARK_ANSWER_MS = 50;    // how often the mark's visitors are taken
constexpr int SEQUENCE_WAIT_MS = 100; // the longest a pop-up waits for a sequence's end
// The most of the shell's output read before the shadow is given it: two are
// held at a time, one drawn into the shadow while the next is read.
constexpr size_t SHELL_HELPING = 1 << 17;
constexpr uint8_t TIMER_INTERRUPT = 0x08;
// Shift-state bits no terminal reports: Scroll Lock, Caps Lock, Insert.
constexpr uint16_t UNREPORTED_BITS = 0x10 | 0x40 | 0x80;
// The keyboard's make codes of F1 and F12: the keys a hot key is set to.
constexpr uint16_t MAKE_F1 = 0x3B, MAKE_F12 = 0x58;

// The resident core's copy is gone once its program block is free.
bool copy_removed(uint16_t process) {
    for (const vpc::MemoryBlock& block : vpc::memory_blocks())
        if (uint16_t(block.header + 1) == process) return block.owner == 0;
    return true;
}

void drain_keyboard_buffer() {
    poke_word(BIOS_DATA_SEGMENT, vpc::BDA_KEYBOARD_HEAD,
              peek_word(BIOS_DATA_SEGMENT, vpc::BDA_KEYBOARD_TAIL));
}

// A line for the top of the shell's screen when the hot key can never be
// pressed in a terminal; "" when it can.
std::string hot_key_note(uint16_t scan, uint16_t mask) {
    if (mask & UNREPORTED_BITS)
        return "qdk: the hot key needs Scroll Lock, Caps Lock or Insert: no terminal has them.";
    std::string named = "qdk: the hot key's scan code " + std::to_string(scan);
    if (scan == 0 || scan >= 0x80) return named + " is no key: it will not pop up here.";
    if (scan < MAKE_F1 || scan > MAKE_F12) return named + " is no function key: that key pops up.";
    return "";
}

}  // namespace

bool resident_copy_alive() {
    const char* id = getenv(RESIDENT_VARIABLE);
    if (!id || !*id || strlen(id) > 9 || strspn(id, "0123456789") != strlen(id)) return false;
    pid_t process = pid_t(atol(id));
    const char* mark = getenv(MARK_VARIABLE);
    return resident_mark_held(process, mark && *mark ? std::string(mark) : resident_mark_path(process));
}

void TerminalHost::stay_resident(uint16_t, int) {
    take_over();
    int rows = screen_.rows(), columns = screen_.columns();
    terminal_size(rows, columns);
    const char* shell = getenv("SHELL");
    if (!shell || !*shell) shell = "/bin/sh";
    int mark = hold_resident_mark();
    ChildTerminal child;
    ChildTerminal::Screen size;
    size.rows = rows;
    size.columns = columns;
    // The terminal shows the shell's own bytes from here on.
    screen_.pass_through();
    keep_signal_bytes();
    size.pass_through = STDOUT_FILENO;
    if (const char* type = getenv("TERM")) size.terminal_type = type;
    if (mark >= 0) {
        size.environment.push_back({RESIDENT_VARIABLE, std::to_string(getpid())});
        size.environment.push_back({MARK_VARIABLE, resident_mark_path(getpid())});
    }
    if (screen_.modes_saved()) child.use_modes(screen_.saved_modes());
    std::string error;
    if (!child.start({shell}, size, error)) {
        give_back();
        fprintf(stderr, "qdk: the shell cannot be started: %s\n", error.c_str());
        exit(1);
    }
    if (hot_key) {
        std::pair<uint16_t, uint16_t> key = hot_key();
        if (std::string note = hot_key_note(key.first, key.second); !note.empty())
            child.show_line(note);
    }
    // Keys typed ahead, before the shell was there.
    for (const QueuedKey& key : keys_) child.send_key({key.key.code, key.key.shift});
    keys_.clear();
    shell_ = &child;
    intercepting_ = true;
    resident_process_ = current_process();
    present();

    long long pending_since = 0, mark_answered_at = 0;
    for (;;) {
        // A flood is read in large helpings; keys still come between them.
        // What it writes reaches the terminal as it is read (its bells
        // too); the shadow is drawn into beside it.
        if (!child.pump(SHELL_HELPING)) break;
        int timeout = END_CHECK_MS;
        bool escape_due;
        if (!wait_on_child(child, timeout, pending_since, escape_due)) break;
        if (escape_due) relay_pending(true);   // a lone Esc
        // A copy looking for this one finds the mark at once (its connection
        // waits to be taken); it is taken now and then.
        if (long long now = now_ms(); now - mark_answered_at >= MARK_ANSWER_MS) {
            answer_resident_mark(mark);
            mark_answered_at = now;
        }
        if (intercepting_ && copy_removed(resident_process_)) {
            // Removed from memory: the shell goes on as if started directly.
            intercepting_ = false;
            release_resident_mark(mark);
            mark = -1;
        }
    }
    release_resident_mark(mark);
    int status = child.wait();
    shell_ = nullptr;
    finish(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// What the terminal sent, key by key: each key is shown to the resident
// core; one it passes on goes to the shell, typed text as the bytes that
// came, cursor and function keys in the form the shell's terminal is in.
void TerminalHost::relay_pending(bool complete) {
    while (!pending_.empty() && shell_ && !popped_up_) {
        bool start = pending_.starts_with(PASTE_START), end = pending_.starts_with(PASTE_END);
        if (start || end) {
            shell_->paste_mark(start);
            pending_.erase(0, PASTE_START.size());
            pasting_ = start;
            continue;
        }
        if (pasting_) {
            // Pasted text is never a hot key: it goes as it came, up to the
            // end mark (a part of which may still be on its way).
            size_t end_at = pending_.find(PASTE_END);
            size_t length = end_at != std::string::npos ? end_at
                            : pending_.size() > PASTE_END.size() + 1 ? pending_.size() - (PASTE_END.size() + 1)
                                                                 : 0;
            if (end_at == std::string::npos && complete) length = pending_.size();
            if (length == 0) return;
            shell_->send_bytes(pending_.data(), length);
            pending_.erase(0, length);
            continue;
        }
        DecodeResult result = decode_key(pending_, screen_.keys(), complete);
        if (result.status == Decoded::MORE) return;
        std::string bytes = pending_.substr(0, result.length ? result.length : 1);
        pending_.erase(0, bytes.size());
        if (result.status == Decoded::KEY) relay_key(result.key, bytes);
        else shell_->send_bytes(bytes.data(), bytes.size());
    }
}

void TerminalHost::relay_key(const Key& key, const std::string& bytes) {
    // While the note that the terminal is too small shows, every key is the shell's.
    if (intercepting_ && !screen_.too_small()) {
        // A terminal does not tell the two Shift keys apart: both count as held.
        uint8_t shift = uint8_t(key.shift | NUM_LOCK | (key.shift & SHIFT ? 0x01 : 0));
        uint8_t make_code = make_code_of(key.code);
        if (make_code == 0 || make_code >= 0x80) {   // no key the keyboard has
            shell_->send_bytes(bytes.data(), bytes.size());
            return;
        }
        vpc::key_event(make_code, shift, key.code);
        if (vpc::keyboard_buffer().empty()) {
            pop_up();
            return;
        }
        drain_keyboard_buffer();
    }
    // The terminal sent the key in the form the shell's programs asked it for.
    shell_->send_bytes(bytes.data(), bytes.size());
}

// The hot key was swallowed: the next tick starts the activation. The menus
// find the shell's screen under them in screen memory (its middle, when it is
// larger), and what they leave in the keyboard buffer is typed into the shell
// when they close. Menus that do not fit the terminal are closed before they
// show, and a line on the shell's screen says so.
void TerminalHost::pop_up() {
    // The menus are drawn between two of the shell's sequences.
    shell_->hold_at_boundary(true);
    long long until = now_ms() + SEQUENCE_WAIT_MS;
    while (!shell_->at_boundary() && shell_->running() && now_ms() < until) {
        struct pollfd watched = {shell_->fd(), POLLIN, 0};
        poll(&watched, 1, int(until - now_ms()));
        shell_->pump(SHELL_HELPING);
    }
    std::string set_aside;
    shell_->cut_sequence(set_aside);
    shell_->set_aside_modes(set_aside);
    screen_.send_bytes(set_aside);
    screen_.assume_shown(shell_->cells(), shell_->rows(), shell_->columns());
    covered_.assign(size_t(shell_->rows() * shell_->columns()), false);

    const uint8_t* cells = shell_->cells();
    int top = std::max(0, (shell_->rows() - SCREEN_ROWS) / 2);
    int left = std::max(0, (shell_->columns() - SCREEN_COLUMNS) / 2);
    int rows = std::min(shell_->rows(), int(SCREEN_ROWS));
    int columns = std::min(shell_->columns(), int(SCREEN_COLUMNS));
    for (int row = 0; row < rows; ++row)
        copy_to_far(COLOUR_SCREEN_SEGMENT, uint16_t(row * SCREEN_COLUMNS * 2),
                    cells + ((row + top) * shell_->columns() + left) * 2, size_t(columns * 2));
    set_cursor_position(uint8_t(std::clamp(shell_->cursor_column() - left, 0, SCREEN_COLUMNS - 1)),
                        uint8_t(std::clamp(shell_->cursor_row() - top, 0, SCREEN_ROWS - 1)));
    screen_.set_background(vpc::screen_memory());
    popped_at_ = {top, left};
    popped_up_ = true;
    menus_shown_ = false;
    refusing_pop_up_ = false;
    refusal_escapes_ = 0;
    vpc::raise_interrupt(TIMER_INTERRUPT);
    popped_up_ = false;
    screen_.set_background(nullptr);
    std::string again;
    shell_->redraw(covered_, again);
    screen_.send_bytes(again);
    shell_->hold_at_boundary(false);
    for (uint16_t code : take_keys_left()) shell_->send_key({code, 0});
    // Keys typed after the menus closed, before the shell took over again.
    for (const QueuedKey& key : keys_) shell_->send_key({key.key.code, key.key.shift});
    keys_.clear();
    if (refusing_pop_up_) {
        refusing_pop_up_ = false;
        shell_->show_line("qdk: the menus need " + std::to_string(refused_need_.second) + " x " +
                          std::to_string(refused_need_.first) + ", the terminal is " +
                          std::to_string(screen_.columns()) + " x " + std::to_string(screen_.rows()) +
                          ": make it larger for them.");
    }
    present();
}

// The shell's screen, and over it the menus' while they show, through the
// view: the whole 80 x 25 screen over the middle of a larger shell's screen,
// else what the menus drew, where the view puts it.
void TerminalHost::draw_shell() {
    int rows = shell_->rows(), columns = shell_->columns();
    if (!popped_up_) return;   // the terminal shows the shell's own output
    // A resize meanwhile, or the note that the terminal is too small, drew
    // over every cell.
    size_t count = size_t(rows * columns);
    if (covered_.size() != count) covered_.assign(count, true);
    const uint8_t* menus = vpc::screen_memory();
    TerminalScreen::View view = screen_.view_of(menus, cursor_position(), cursor_shape());
    if (!view.fits) {
        if (menus_shown_) {
            covered_.assign(count, true);
            screen_.show_too_small(view.need_rows, view.need_columns);
        } else if (!refusing_pop_up_) {
            refusing_pop_up_ = true;   // wait_key closes them
            refused_need_ = {view.need_rows, view.need_columns};
        }
        return;
    }
    menus_shown_ = true;
    frame_cells_.assign(shell_->cells(), shell_->cells() + rows * columns * 2);
    // The whole screen where it lies over the part of the shell's it was
    // given at the hot key; else (the terminal resized since) only what the
    // menus drew, the shell's own cells around it.
    bool whole = view.rows == SCREEN_ROWS && view.columns == SCREEN_COLUMNS &&
                 std::make_pair(view.top, view.left) == popped_at_;
    for (int row = 0; row < view.rows && view.top + row < rows; ++row)
        for (int column = 0; column < view.columns && view.left + column < columns; ++column) {
            int from_row = view.source_row + row, from_column = view.source_column + column;
            if (!whole && !screen_.drawn(menus, from_row, from_column)) continue;
            memcpy(&frame_cells_[size_t(((view.top + row) * columns + view.left + column) * 2)],
                   menus + (from_row * SCREEN_COLUMNS + from_column) * 2, 2);
        }
    const uint8_t* under = shell_->cells();
    for (size_t i = 0; i < count; ++i)
        if (frame_cells_[2 * i] != under[2 * i] || frame_cells_[2 * i + 1] != under[2 * i + 1])
            covered_[i] = true;
    uint16_t position = cursor_position();
    int cursor_row = position >> 8, cursor_column = position & 0xFF;
    uint16_t menus_shape = cursor_shape();
    if (!view.shows(cursor_row, cursor_column)) menus_shape |= CURSOR_HIDDEN;
    uint16_t placed = uint16_t((view.top + cursor_row - view.source_row) << 8 |
                               (view.left + cursor_column - view.source_column));
    screen_.draw_grid(frame_cells_.data(), rows, columns, view.shows(cursor_row, cursor_column) ? placed : 0,
                      menus_shape);
}

}  // namespace terminal
