// The keys left in the keyboard buffer when the program ends reach the shell
// it was started from: each key as the bytes the terminal itself sends for it
// (its terminfo strings: F1 is kf1; Return is CR), pushed into the terminal's
// input queue with TIOCSTI as if typed. Where the system refuses that (Linux
// with dev.tty.legacy_tiocsti = 0, or a terminal that is not the program's
// controlling terminal), one line says which keys could not be handed over.
#pragma once
#include <string>
#include <vector>

#include "platform/terminal/keys.h"

namespace terminal {

// Pushes the keys into the input of the terminal on fd, after the terminal
// has been given back. "" when every key went in; else the line that says
// which keys did not, and why.
std::string hand_keys_to_terminal(int fd, const std::vector<Key>& keys, const KeyTable& table);

// The keys as a person reads them: runs of typed characters in quotes, the
// other keys by name: "echo hi" Return F1 Ctrl-Left Alt-X.
std::string key_names(const std::vector<Key>& keys);

}  // namespace terminal
