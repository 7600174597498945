// The real terminal as the virtual PC's keyboard and display: keys read and
// decoded from standard input, the screen drawn whenever the program waits
// for a key, resizes followed, the terminal restored on every way out.
#pragma once
#include <stdint.h>
#include <stdlib.h>

#include <deque>
#include <string>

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

    // Restores the terminal, hands the keys left in the keyboard buffer to the
    // terminal's input, writes the program's standard output and exits.
    [[noreturn]] void finish(int code);

private:
    void take_over();
    // Reads what standard input has, waiting up to timeout_ms (-1: until
    // something happens); decodes every whole key into the queue.
    void read_input(int timeout_ms);
    void decode_pending(bool complete);
    void follow_resize();

    TerminalScreen screen_;
    Printer printer_{getenv("QDK_PRINTER")};
    std::string pending_;            // bytes not yet decoded
    std::deque<vpc::KeyEvent> keys_; // decoded, held while the terminal is too small
    int escape_delay_ms_ = 25;
};

// Signals that end the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT) put the
// terminal back before the default action; SIGTSTP gives it back for the
// time of the stop and takes it again after; SIGWINCH wakes the key wait.
void install_signal_handlers();
// What those signals make readable to end a wait; -1 before they are installed.
int wake_descriptor();

}  // namespace terminal
