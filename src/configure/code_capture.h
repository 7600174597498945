// The code capture editor: records Code-1 or Code-3 of a choice key by key,
// each key with its character, scan code and shift state.
#pragma once
#include "model/model.h"

// Edits a copy of code (at most limit keys) in the editor box with title and
// hands it back when the user ends with Return or Esc; both keep the changes.
KeyCode capture_code(const char* title, int limit, const KeyCode& code);
// Writes character into every cell from column left to right and row top to
// bottom, bounds included, in the colours given.
void fill_area(int left, int top, int right, int bottom, char character, uint8_t foreground,
               uint8_t background);
