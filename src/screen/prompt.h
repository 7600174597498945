// The one-field prompt box, the bell and the text functions.
#pragma once
#include "model/text.h"

// The input field of the program: the menu box's input mode reads and fills it.
struct PromptField {
    Text<7> label;          // "Enter: "
    Text<51> value;         // the text being edited, then the result
    Text<3> field_length;   // the maximum length in decimal digits
    Text<3> type;           // field type code of the line editor
};
extern PromptField prompt_field;

// Asks for one value in a centred box; returns at most max_length characters.
// Esc ends the edit like Return; edit_exit tells them apart.
Text<51> prompt_text(const char* title, int max_length, const char* input_type,
                     const char* initial_text);

void sound_bell();

Line trim_right(const char* text);
Line trim_left(const char* text);
Line trim(const char* text);
Line left_text(const char* text, int count);
Line right_text(const char* text, int count);
// start counts from 1; count 0 means to the end of the text.
Line mid_text(const char* text, int start, int count);
