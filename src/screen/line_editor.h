// The one place where typed text is taken: edits one line in place on the
// screen, from the cursor position, and hands the edited text back.
#pragma once
#include "model/text.h"

// A field to edit. In the help edit mode the cursor starts at the
// beginning and Up, Down, Ctrl-A, Ctrl-I, Ctrl-Q and Ctrl-R end the edit;
// otherwise Up brings back the initial text and Down clears the field.
// input_type is a field type code: "n" digits, "a" letters, "an" both,
// "all" every printable character from the blank to '~'.
enum EditMode : uint8_t { EDIT_FIELD, EDIT_HELP_LINE };
struct EditField {
    int max_length;
    const char* input_type;
    const char* initial_text;
    EditMode mode;
};

// How an edit ended: Return (or a full field), Esc, or one of the keys that
// end an edit in the help edit mode.
enum EditEnd : uint8_t {
    EDIT_DONE,
    EDIT_ESCAPE,
    EDIT_UP,
    EDIT_DOWN,
    EDIT_CTRL_A,
    EDIT_CTRL_I,
    EDIT_CTRL_Q,
    EDIT_CTRL_R,
};

// The text as edited goes into text.
EditEnd edit_line(const EditField& request, Line& text);
