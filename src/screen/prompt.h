// The one-field prompt box, the bell and the text functions.
#pragma once
#include "model/text.h"
#include "screen/line_editor.h"
#include "screen/menu_box.h"

// Asks for one value in a prompt box (see prompt_box) for an ordinary field,
// in the style of the screen in use. Esc ends the edit like Return.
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
