// The one place where typed text is taken: edits one line in place on the
// screen, from the cursor position, and hands the edited text back.
#pragma once
#include "model/text.h"

// How the last edit ended.
enum EditExit : int {
    EDIT_DONE = 0,
    EDIT_ESCAPE = 99,
    EDIT_UP = -1,
    EDIT_DOWN = 1,
    EDIT_CTRL_A = 65,
    EDIT_CTRL_I = 73,
    EDIT_CTRL_Q = 81,
    EDIT_CTRL_R = 82,
};
extern int edit_exit;

// input_type is a field type code: "n" digits, "a" letters, "an" both,
// "all" every printable character from the blank to '~'.
Line edit_line(int max_length, const char* input_type, const char* initial_text);
