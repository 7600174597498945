// A child process on a pseudo-terminal of 80 x 25 whose screen a terminal
// emulator (libvterm) keeps and draws, cell by cell, into 4000 bytes of PC
// screen memory: the character in code page 437, the attribute in the 16 CGA
// colours. The child writes over what the cells held before, from the cursor
// on, as a DOS program writes over the screen; cells it never touches keep
// their bytes, and when it scrolls, the old screen scrolls with it. Escape
// sequences and control codes in its output are the emulator's business:
// what comes out of here are cells, never bytes for a terminal.
//
// The child sees an xterm (TERM=xterm-256color) without an alternate screen,
// so a full-screen program leaves its last screen behind, as on DOS.
//
// A shell for the resident mode gets a screen of any size instead (Screen
// below): it starts blank, follows resizes, and has an alternate screen, so
// that a full-screen program gives the shell's screen back when it ends. That
// screen is kept at full fidelity (every character, colour and attribute,
// libvterm's screen), and the child's bytes may pass through, untouched, to
// a real terminal beside it: the screen is then the terminal's shadow, from
// which a part drawn over can be drawn again.
//
// Use: start once; while running(), poll fd() for input (and for output
// while wants_to_write()), call pump() when it is ready and now and then
// (so that a child that has ended is noticed), send keys with send_key, and
// take the cells when changed() says so; finally wait().
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <termios.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal/emulator_guard.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/shadow_screen.h"

struct VTerm;
struct VTermState;

namespace terminal {

constexpr size_t SCREEN_BYTES = SCREEN_COLUMNS * SCREEN_ROWS * 2;

// Milliseconds of a monotonic clock, for the frame and escape-delay timing of
// the loops that relay a child.
long long now_ms();

class ChildTerminal {
public:
    ChildTerminal();
    ~ChildTerminal();
    ChildTerminal(const ChildTerminal&) = delete;
    ChildTerminal& operator=(const ChildTerminal&) = delete;

    // Starts argv[0] (found on the PATH) with argv in directory (empty: the
    // current one), its screen (rows x columns, 80 x 25 unless given) at
    // first the given cells with the cursor at row, column. False with the
    // reason when it cannot be started.
    bool start(const std::vector<std::string>& argv, const std::string& directory,
               const uint8_t* cells, int row, int column, std::string& error,
               int rows = SCREEN_ROWS, int columns = SCREEN_COLUMNS);

    // A child with a blank screen of rows x columns cells (at most 255 each),
    // an alternate screen, and these variables added to its environment.
    struct Screen {
        int rows = SCREEN_ROWS, columns = SCREEN_COLUMNS;
        std::vector<std::pair<std::string, std::string>> environment;
        // The real terminal the child's bytes go to as they come (-1: none);
        // it answers the child's queries itself. The child gets this
        // terminal type (empty: xterm-256color, the emulator's).
        int pass_through = -1;
        std::string terminal_type;
    };
    bool start(const std::vector<std::string>& argv, const Screen& screen, std::string& error);
    // The child's terminal gets these settings (the user's terminal's, as
    // they were before the program took it) in place of the kernel's
    // defaults; call before start.
    void use_modes(const struct termios& modes) {
        modes_ = modes;
        modes_given_ = true;
    }
    // The same screens without a child: what it would write is given to draw().
    void open(const uint8_t* cells, int row, int column, int rows = SCREEN_ROWS,
              int columns = SCREEN_COLUMNS);
    void open(const Screen& screen);
    // Draws bytes as the child's output into the cells.
    void draw(const char* bytes, size_t length);
    // The screen has a new size: the child's terminal gets it (and the child
    // SIGWINCH); the cells keep their top left, the cursor's row in view.
    void resize(int rows, int columns);
    int rows() const { return rows_; }
    int columns() const { return columns_; }

    // The pseudo-terminal's end the child's output is read from and its keys
    // written to; -1 before start and after the end.
    int fd() const { return master_; }
    // Reads what the child has written, up to limit bytes, without waiting,
    // and draws it into the cells; writes pending keys when it can. False
    // once the child has ended and everything it wrote has been drawn.
    bool pump(size_t limit = 1 << 16);
    // What the last pump read, and whether it read all there was.
    size_t last_read() const { return last_read_; }
    bool drained() const { return drained_; }
    bool running() const { return master_ >= 0; }
    // Keys the child is still to be sent (the child has not read its input).
    bool wants_to_write() const { return !to_child_.empty(); }
    size_t bytes_to_write() const { return to_child_.size(); }
    // At most this much of the terminal's answers to the child's queries
    // (cursor position, attributes, ...) waits for a child that does not read
    // its input; later answers are dropped.
    static constexpr size_t MOST_WAITING_ANSWERS = 1024;

    // A key as the child's terminal sends it: cursor and function keys in the
    // form the child asked for (normal or application mode), the rest as an
    // xterm sends them.
    void send_key(Key key);
    void send_bytes(const char* bytes, size_t length);
    // The start or end of pasted text, marked for the child only when it
    // asked for marks (bracketed paste).
    void paste_mark(bool start);
    // A line of our own on the child's screen, as if it had written it.
    void show_line(const std::string& text);

    // The screen as PC screen memory (rows() x columns() cells), and whether it changed since the last
    // call of changed().
    const uint8_t* cells() const;
    bool changed();
    int cursor_row() const { return synced().cursor_row_; }
    int cursor_column() const { return synced().cursor_column_; }
    bool cursor_visible() const { return synced().cursor_visible_; }
    // Bells the child rang since the last call.
    int take_bells();

    // The shell's output passed through: whether it stands between two
    // characters and escape sequences, so that bytes of our own may go to
    // the terminal. While held there, what the child writes beyond that
    // point waits (unread by the terminal) until the hold ends.
    bool at_boundary() const {
        const ChildTerminal& child = synced();
        return child.guard_.between_characters() || child.guard_.dropping();
    }
    void hold_at_boundary(bool hold) {
        sync();
        holding_ = hold;
    }
    // Ends the sequence or character the output stands in, on the terminal
    // (appending what ends it to out) and in the shadow; the rest of it is
    // dropped when it comes.
    void cut_sequence(std::string& out);
    // The bytes that set aside the modes under which the child's output
    // lands differently (insert, origin, no wrap, another character set),
    // before a drawing of our own; and those that draw again, from the
    // shadow, the cells marked (one flag per cell, rows() x columns()) and
    // give the terminal back the pen, cursor and modes the child set.
    void set_aside_modes(std::string& out) const;
    void redraw(const std::vector<bool>& marked, std::string& out) const;
    // The shadow's cell as text (its characters, width, attributes and
    // colours), to compare with another terminal's.
    std::string shadow_cell(int row, int column) const;
    const ShadowScreen& shadow() const { return synced().shadow_; }

    // Ends the child if it still runs (hang-up, then kill) and returns its
    // wait status; after pump() has said it ended, only collects it.
    int wait();

private:
    friend struct ChildTerminalCallbacks;
    // A shell's output passed through is drawn into the shadow on a thread
    // of its own, a helping at a time, while the next is read and passed on.
    // Everything that looks at or changes the emulator waits for it first.
    void sync() const;
    const ChildTerminal& synced() const {
        sync();
        return *this;
    }
    void start_drawer();
    void hand_over() const;
    void draw_handed_over();
    void stop_drawing();
    // What the child writes with: CGA colours and the modes that change them.
    struct Pen {
        int foreground = 7, background = 0;
        bool bold = false, blink = false, reverse = false;
    };
    uint8_t* cell(int row, int column) { return cells_.data() + (row * columns_ + column) * 2; }
    bool start_child(const std::vector<std::string>& argv, const std::string& directory,
                     const Screen& screen, std::string& error);
    void new_emulator(int rows, int columns);
    void open_emulator(int rows, int columns);
    void resize_cells(int rows, int columns, int first_row);
    void put_cell(int row, int column, uint8_t character);
    void write_pending();
    void close_terminal();
    void reset_margins();
    void feed(const char* bytes, size_t length);
    void feed_shadow(const char* bytes, size_t length);
    void emulate(const char* bytes, size_t from, size_t to);
    void pass_on(const char* bytes, size_t length);
    // What the child wrote; passed: the terminal has it already.
    size_t take_output(const char* bytes, size_t length, bool passed);
    void draw(const char* bytes, size_t length, bool passed);
    void open_shadow(int rows, int columns);
    void refresh_cells() const;
    void restore_terminal(std::string& out) const;
    void follow_cursor();

    VTerm* vt_ = nullptr;
    VTermState* state_ = nullptr;
    int rows_ = SCREEN_ROWS, columns_ = SCREEN_COLUMNS;
    mutable std::vector<uint8_t> cells_;
    bool shadowed_ = false;            // a shell's screen, kept at full fidelity in shadow_
    ShadowScreen shadow_;
    bool text_protected_ = false;      // the last character was put protected
    mutable bool cells_stale_ = false;  // cells_ not yet made from it
    int pass_through_ = -1;
    bool holding_ = false;
    std::string held_output_;          // output beyond the boundary held at
    std::vector<size_t> line_feeds_;   // of a run of plain lines
    int cursor_shape_ = 0;             // as the child set it (0: never)
    bool cursor_blink_ = false;
    bool on_alternate_ = false;
    Pen pen_;
    uint8_t pen_attribute_ = 0x07;
    bool changed_ = false;
    int cursor_row_ = 0, cursor_column_ = 0;
    bool cursor_visible_ = true;
    int bells_ = 0;
    int master_ = -1;
    pid_t pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
    long long reaped_at_ = 0;
    static constexpr int LEFT_BEHIND_MS = 250;
    static constexpr int REAP_CHECK_MS = 20;
    long long reap_checked_at_ = 0;
    std::string to_child_;
    mutable std::vector<char> input_;   // what one pump read
    size_t last_read_ = 0;
    bool drained_ = false;
    size_t waiting_answers_ = 0;   // answers in to_child_ since it was last empty
    bool sending_key_ = false;     // the emulator's output now is a key, not an answer
    EmulatorGuard guard_;
    // The thread that draws the shadow, what it is given, and whether it is
    // drawing it (guarded by drawing_mutex_).
    // The shell's output read since the last helping is gathered in input_.
    std::thread drawer_;
    mutable std::mutex drawing_mutex_;
    mutable std::condition_variable drawing_changed_;
    mutable std::vector<char> handed_over_;
    mutable size_t handed_over_length_ = 0, gathered_ = 0;
    mutable bool drawing_ = false;
    bool stop_drawer_ = false;
    // The most a pseudo-terminal hands out a read (its line discipline's
    // buffer).
    static constexpr size_t TERMINAL_CHUNK = 4095;
    bool maybe_dropping_ = false;   // a sequence was cut short: the guard decides what passes
    std::string guarded_;
    std::vector<EmulatorGuard::TextRun> text_runs_;   // in guarded_
    size_t next_run_ = 0;
    struct termios modes_ = {};
    bool modes_given_ = false;
};

// When to draw a child's screen: at once when its output has been read to the
// end and little came since the last draw (a typed key's echo), and at most
// once a frame while it floods.
class FramePacer {
public:
    static constexpr int FRAME_MS = 16;
    static constexpr size_t FLOOD_BYTES = 16384;
    // After each pump, with what it read and whether that was all there
    // was: whether the screen is to be drawn now.
    bool due(size_t read, bool drained, long long now) {
        since_ += read;
        return (drained && since_ < FLOOD_BYTES) || now - last_ >= FRAME_MS;
    }
    void drawn(long long now) {
        last_ = now;
        since_ = 0;
    }
    // How long to wait for more before the next frame is due.
    int wait_ms(long long now) const { return int(FRAME_MS - (now - last_)); }

private:
    long long last_ = 0;
    size_t since_ = 0;
};

}  // namespace terminal
