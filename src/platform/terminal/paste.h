// Bracketed paste: a terminal that has been asked for it sends pasted text
// between ESC [ 200 ~ and ESC [ 201 ~, so that a paste can be told from
// typing. Pasted text is only ever typed into a line being edited; it can
// never pick a menu entry or quit the program.
#pragma once
#include <stddef.h>

#include <string_view>
#include <vector>

#include "platform/terminal/keys.h"

namespace terminal {

// The marks a terminal puts around pasted text once bracketed paste is on.
inline constexpr std::string_view PASTE_START = "\x1B[200~", PASTE_END = "\x1B[201~";

class PasteReader {
public:
    // Takes the bytes of a paste from the front of pending: its start mark,
    // its text, its end mark. The printable characters of the text are
    // appended to keys as the keys that type them; line ends, tabs and other
    // control characters are dropped. Returns how many bytes were taken: 0
    // when pending does not start with a paste, or when what is left of one
    // may be the start of the end mark, or of a character while more bytes
    // are coming (complete is false).
    size_t take(std::string_view pending, bool complete, std::vector<Key>& keys);
    // Inside a paste whose end mark has not come yet.
    bool active() const { return active_; }

private:
    bool active_ = false;
};

}  // namespace terminal
