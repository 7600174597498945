// The menus as a tmux pop-up over a pane. A key binding in tmux.conf opens a
// pop-up of the menus' size (display-popup, tmux 3.2 and later) that runs
// `qdk NAME --tmux PANE`; the menus show there at once, without the start
// box, and a keystroke choice is typed into PANE with tmux send-keys when
// they close: text with -l, the special keys by the names tmux knows (tmux
// then sends what the program in the pane expects, its cursor key mode
// included), a key tmux has no name for as the bytes the pane's terminal
// (tmux itself, whose terminal type the pop-up shares) sends for it.
// Commands run in the pop-up, in the pane's current directory.
//
// tmux is always run directly, never through a shell: no text of a key or a
// path can change what the command does.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/terminal/keys.h"
#include "platform/terminal/terminal_host.h"

namespace terminal {

// What the command line asks of tmux, taken out of the arguments.
struct TmuxRequest {
    enum Kind { NONE, POPUP, BINDING } kind = NONE;
    std::string pane;                    // POPUP: the pane the keys go to
    std::vector<std::string> binding;    // BINDING: NAME and KEY, as given
};
// Takes "--tmux PANE" or "--tmux-binding [NAME] [KEY]" out of arguments.
// False, with the line that says why, for a request that cannot be right.
bool take_tmux_request(std::vector<std::string>& arguments, TmuxRequest& request,
                       std::string& error);

// The pane a pop-up serves, as tmux describes it.
struct TmuxPane {
    std::string id;          // "%3"
    std::string directory;   // its current path
};
// Asks tmux about the pane: "" when the pop-up can serve it; else the line
// that says why not (not inside tmux, no such pane, a tmux before 3.2).
std::string find_tmux_pane(const std::string& pane, TmuxPane& found);

// Configure names that name a file from the current directory are made
// absolute, so that they name the same file after a change of directory.
void keep_names_from_here(std::vector<std::string>& arguments);

// Whether a tmux version ("3.3a", "next-3.4", "3.2-rc1") is at least 3.2,
// where display-popup came. A version that names no number (a build from
// the source tree) counts as new enough.
bool tmux_has_popups(const std::string& version);

// The tmux commands that type the keys into pane, in order: each is the
// argument list of one tmux run (commands joined by ";"), short enough for
// one message to the server. Keys no terminal can send are left out and
// put in `untyped`.
std::vector<std::vector<std::string>> tmux_key_commands(const std::string& pane,
                                                        const std::vector<Key>& keys,
                                                        const KeyTable& table,
                                                        std::vector<Key>& untyped);
// Types the keys into the pane; "" when all went in, else the line that says
// which did not.
std::string type_into_pane(const std::string& pane, const std::vector<Key>& keys,
                           const KeyTable& table);

// tmux's name of a hot key (scan code and shift mask as the configure file
// keeps them): F1 to F12 with C-, M-, S-. "" with the reason in `error` for
// a key tmux cannot see.
std::string tmux_key_of_hot_key(uint16_t scan, uint16_t mask, std::string& error);
// The line for tmux.conf that binds key, without the prefix key, to the
// pop-up of program (an absolute path) with the configure name (absolute,
// or "" for none), for the pane the key is pressed in. "" with the reason
// in `error` when a path cannot be written into tmux.conf.
std::string tmux_binding_line(const std::string& program, const std::string& configure,
                              const std::string& key, std::string& error);

// The key that answers the box the virtual PC's screen shows, unseen: Return
// for the start box (until it has been answered once), "q" for the quit
// dialog when it warns of nothing unsaved; 0 for any other screen.
uint16_t unseen_answer(bool start_box_answered);

// The front end inside the pop-up: the start box is answered unseen, and so
// is the quit dialog when nothing is left unsaved (Esc or Quit close the
// pop-up at once); keys left at the end go to the pane.
class TmuxPopupHost : public TerminalHost {
public:
    explicit TmuxPopupHost(const std::string& pane);
    vpc::KeyEvent wait_key() override;
    bool key_ready() override;
    void present() override;

protected:
    // Keys that could not be typed end the program with exit code 1, so that
    // tmux keeps the pop-up open with the line that says so.
    std::string hand_over_keys(const std::vector<Key>& keys, const KeyTable& table,
                               int& code) override;
    // What stays on the screen at the end (a kept box or help, a command's
    // output) is shown until a key: tmux closes the pop-up as the program
    // ends, and no pane shows through it.
    void before_exit(bool left_on_screen) override;

private:
    std::string pane_;
    bool start_box_answered_ = false;
};

// --tmux-binding [NAME] [KEY]: prints the line, or a line on standard error
// and 1. NAME's hot key is read by running the program as far as its start
// box (the machine must be powered on, the program installed). NAME and KEY
// as taken from the command line; program: this executable's path.
int print_tmux_binding(const std::vector<std::string>& binding, const std::string& program);

}  // namespace terminal
