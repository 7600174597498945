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
// that a full-screen program gives the shell's screen back when it ends.
//
// Use: start once; while running(), poll fd() for input (and for output
// while wants_to_write()), call pump() when it is ready and now and then
// (so that a child that has ended is noticed), send keys with send_key, and
// take the cells when changed() says so; finally wait().
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal/emulator_guard.h"
#include "platform/terminal/keys.h"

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
    };
    bool start(const std::vector<std::string>& argv, const Screen& screen, std::string& error);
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
    const uint8_t* cells() const { return cells_.data(); }
    bool changed();
    int cursor_row() const { return cursor_row_; }
    int cursor_column() const { return cursor_column_; }
    bool cursor_visible() const { return cursor_visible_; }
    // Bells the child rang since the last call.
    int take_bells();

    // Ends the child if it still runs (hang-up, then kill) and returns its
    // wait status; after pump() has said it ended, only collects it.
    int wait();

private:
    friend struct ChildTerminalCallbacks;
    // What the child writes with: CGA colours and the modes that change them.
    struct Pen {
        int foreground = 7, background = 0;
        bool bold = false, blink = false, reverse = false;
    };
    uint8_t* cell(int row, int column) { return cells_.data() + (row * columns_ + column) * 2; }
    bool start_child(const std::vector<std::string>& argv, const std::string& directory,
                     const Screen& screen, std::string& error);
    void switch_screen(bool alternate);
    void open_emulator(int rows, int columns);
    void resize_cells(int rows, int columns, int first_row);
    void put_cell(int row, int column, uint8_t character);
    void write_pending();
    void close_terminal();
    void reset_margins();
    void feed(const char* bytes, size_t length);
    void follow_cursor();

    VTerm* vt_ = nullptr;
    VTermState* state_ = nullptr;
    int rows_ = SCREEN_ROWS, columns_ = SCREEN_COLUMNS;
    std::vector<uint8_t> cells_;
    bool has_alternate_ = false;       // a shell's screen: the alternate screen works
    std::vector<uint8_t> main_cells_;  // the main screen while the alternate one shows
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
    std::string to_child_;
    size_t waiting_answers_ = 0;   // answers in to_child_ since it was last empty
    bool sending_key_ = false;     // the emulator's output now is a key, not an answer
    EmulatorGuard guard_;
    std::string guarded_;
};

}  // namespace terminal
