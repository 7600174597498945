// The real terminal as the virtual PC's keyboard and display: keys read and
// decoded from standard input, the screen drawn whenever the program waits
// for a key, resizes followed, the terminal restored on every way out.
#pragma once
#include <stdint.h>
#include <stdlib.h>

#include <deque>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "platform/terminal/child_terminal.h"
#include "platform/terminal/paste.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/printer.h"
#include "platform/terminal/terminal_screen.h"
#include "platform/vpc/vpc.h"

namespace terminal {

class TerminalHost : public vpc::Host {
public:
    // The terminal is taken over at the first draw or key, so that a program
    // that ends at once (a start-up message) never flashes the alternate screen.
    TerminalHost();

    vpc::KeyEvent wait_key() override;
    bool key_ready() override;
    void present() override;
    void bell() override;
    [[noreturn]] void leave(int code) override { finish(code); }
    // The printer QDK_PRINTER names (printer.h).
    uint8_t printer_status() override { return printer_.status(); }
    bool printer_write(const char* text, size_t length) override {
        return printer_.write(text, length);
    }
    // Runs the command through COMSPEC, else $SHELL, else /bin/sh, with "-c",
    // on a pseudo-terminal drawn into screen memory (terminal_command.cpp).
    bool run_command(const std::string& command) override;
    // A command runs from the resident shell's menus as from the program's.
    bool commands_run_while_resident() override { return true; }
    // A command after which the program ends runs once the terminal has been
    // given back, on the terminal itself: its output stays on the screen
    // and in the scrollback (terminal_command.cpp).
    bool run_command_at_end(const std::string& command) override;

    // The resident mode: the user's shell ($SHELL, else /bin/sh) on a
    // pseudo-terminal of the terminal's size, relayed until it ends, the hot
    // key judged by the resident core; ends with the shell's exit status
    // (resident_shell.cpp).
    [[noreturn]] void stay_resident(uint16_t paragraphs, int code) override;
    // The hot key's scan code and mask, for a note when no terminal can give
    // it (the model lies above the front end).
    std::function<std::pair<uint16_t, uint16_t>()> hot_key;

    // Restores the terminal, hands the keys left in the keyboard buffer to the
    // terminal's input, writes the program's standard output and exits.
    [[noreturn]] void finish(int code);

    // Before the program starts: a terminal smaller than 80 x 25 is asked to
    // grow where it can (xterm), and otherwise goes on with the view. While
    // what the program first draws does not fit, the note says what it needs,
    // and q, Esc or Ctrl-C there end the program with exit code 1 and a line
    // that names both sizes. (start_size.cpp)
    void wait_for_room();

protected:
    // Where the keys left in the keyboard buffer go at the end: "" when every
    // one went, else the line that says which did not, and the exit code may
    // change with it. By default into the terminal's input (handover.h).
    virtual std::string hand_over_keys(const std::vector<Key>& keys, const KeyTable& table,
                                       int& code);
    // The last step before the program ends, with the terminal given back:
    // left_on_screen when what the program kept (a box, help) or a command
    // run as it ended is on the terminal. By default nothing.
    virtual void before_exit(bool left_on_screen) { (void)left_on_screen; }

private:
    [[noreturn]] void leave_too_small();
    void take_over();
    void give_back();
    void keep_signal_bytes();
    // Reads what standard input has, waiting up to timeout_ms (-1: until
    // something happens); decodes every whole key into the queue.
    void read_input(int timeout_ms);
    void decode_pending(bool complete);
    // A key typed into the note that the terminal is too small is dropped.
    void queue_key(const Key& key, bool pasted);
    // Whether a key is there for the program. A pasted key is only ever
    // typed into a line being edited (the cursor is shown): elsewhere it
    // is dropped, so that a paste cannot pick menu entries or quit.
    bool key_for_program();
    void follow_resize();
    // Runs the command run_command_at_end left, and waits for its end.
    void run_closing_command();
    // Waits up to timeout_ms for the child (its output, or room for what it
    // is sent), a key or a signal, and reads the keys that came. False when
    // the wait itself failed. escape_due: the escape delay has passed with
    // bytes still pending, which are then to be taken as complete keys.
    bool wait_on_child(ChildTerminal& child, int timeout_ms, long long& pending_since, bool& escape_due);
    // The resident shell's relay (resident_shell.cpp).
    void relay_pending(bool complete);
    void relay_key(const Key& key, const std::string& bytes);
    void pop_up();
    void draw_shell();

    struct QueuedKey {
        vpc::KeyEvent key;
        bool pasted;
    };
    TerminalScreen screen_;
    Printer printer_{getenv("QDK_PRINTER")};
    std::string pending_;            // bytes not yet decoded
    std::deque<QueuedKey> keys_;     // decoded, held while the terminal is too small
    PasteReader paste_;
    bool leave_keys_watched_ = false;   // waiting at start: q, Esc or Ctrl-C leave
    bool leave_asked_ = false;
    // Long enough for the bytes of a cursor key sent over a slow link.
    int escape_delay_ms_ = 100;
    ChildTerminal* shell_ = nullptr;   // the resident shell while it runs
    bool popped_up_ = false;           // the menus show over it
    bool menus_shown_ = false;         // ... and have been drawn since the hot key
    std::pair<int, int> popped_at_;    // the shell's cell their screen's top left was given
    // Menus that did not fit at the hot key, closed by an Esc before they
    // showed; the size they needed (rows, columns).
    bool refusing_pop_up_ = false;
    std::pair<int, int> refused_need_;
    int refusal_escapes_ = 0;
    bool intercepting_ = false;        // not yet removed from memory
    bool pasting_ = false;             // between the marks of pasted text
    uint16_t resident_process_ = 0;
    std::vector<uint8_t> frame_cells_; // the shell's cells with the menus over them
    std::vector<bool> covered_;        // the shell's cells the menus were drawn over
    std::vector<std::string> closing_command_;   // interpreter and arguments; empty when none
    std::string closing_directory_;
};

// The terminal's size in rows and columns: the window's, else its terminfo
// entry's. False when neither is known.
bool terminal_size(int& rows, int& columns);

// Signals that end the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, and every
// other whose default action ends it: SIGSEGV, SIGABRT, SIGUSR1 ...) put the
// terminal back and remove the temporary files of a rewrite cut short before
// the default action; SIGPIPE and SIGXFSZ are ignored, so that a write they
// would stop fails as writes do; SIGTSTP gives the terminal back for the
// time of the stop and takes it again after; SIGWINCH wakes the key wait.
void install_signal_handlers();

// A resident copy's shell is where this program runs: QDK_RESIDENT in the
// environment names a process that still holds its mark.
bool resident_copy_alive();

// Every key the program left for the shell, oldest first: the keyboard
// buffer, emptied, and the keys a choice held back for want of room in it.
std::vector<uint16_t> take_keys_left();

// Code page 437 text as the nearest ASCII; controls below 80h are kept as
// they are (the UTF-8 form is in cp437.h).
std::string cp437_text_to_ascii(const std::string& text);
// What those signals make readable to end a wait; -1 before they are installed.
int wake_descriptor();

}  // namespace terminal
